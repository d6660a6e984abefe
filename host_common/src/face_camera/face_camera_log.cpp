/*
 * Keeps recent log lines in memory with the time since the last reset, and passes each line to an
 * optional trace file with local time and thread number. The two have separate locks.
 */
#include "host_common/face_camera/face_camera_log.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace host {

// Whole milliseconds, rounded down: 1234567890 ns gives "[+  1234ms] ".
std::string FormatRingPrefix(std::chrono::nanoseconds elapsed) {
  char text[48];
  std::snprintf(text, sizeof text, "[+%6lldms] ", static_cast<long long>(elapsed.count() / 1000000));
  return text;
}

std::string FormatTracePrefix(const LocalTimeOfDay& time, unsigned long threadId) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u [t%05lu] ", time.hour, time.minute, time.second,
                time.millisecond, threadId);
  return text;
}

// The cast shows negative codes as their bit pattern: -1 becomes 0xFFFFFFFF.
std::string FormatHresult(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<uint32_t>(code));
  return text;
}

void FolderTraceFile::Append(std::string_view text) {
  static std::mutex fileMutex;  // one for every line of every thread and plug-in
  std::lock_guard lock(fileMutex);
  if (!_folder) return;
  const std::filesystem::path path = *_folder / kFaceCameraTraceFileName;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  // A full file is renamed to ".1" before the new line is written. If the file does not exist yet,
  // error is set and the stream below creates it.
  if (!error && size >= _capBytes) {
    std::filesystem::path older = path;
    older += ".1";
    std::filesystem::rename(path, older, error);
  }
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) return;
  const std::string prefix = FormatTracePrefix(LocalTimeNow(), CurrentThreadNumber());
  file << prefix << text << '\n';
}

// _t0 reads the member _clock, as the parameter has been moved from.
FaceCameraLog::FaceCameraLog(std::shared_ptr<HostClock> clock, std::shared_ptr<FaceCameraTraceFile> file)
    : _clock(std::move(clock)), _file(std::move(file)), _t0(_clock->Now()) {}

void FaceCameraLog::Log(std::string_view text) {
  // Written before _mutex is taken, so slow disk access does not block readers of the ring.
  if (_file) _file->Append(text);
  std::lock_guard lock(_mutex);
  std::string line = FormatRingPrefix(_clock->Now() - _t0);
  line += text;
  _lines.push_back(std::move(line));
  while (_lines.size() > kMaxLines) _lines.pop_front();
}

std::string FaceCameraLog::GetLogText() const {
  std::lock_guard lock(_mutex);
  std::string text;
  for (const auto& line : _lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Restarts the ring and its zero time; the trace file keeps its lines.
void FaceCameraLog::Reset() {
  std::lock_guard lock(_mutex);
  _lines.clear();
  _t0 = _clock->Now();
}

}  // namespace host
