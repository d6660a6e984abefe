#pragma once
// The face camera's diagnostic log: a ring of the last 200 lines, each with
// the milliseconds since its time zero, read by "getLog", and a trace file in
// the temporary folder with the local time and the thread of every line.
// Any thread logs; the ring's lock and the file's lock are never held
// together and nothing else is locked under them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host_common/host_clock.h"

namespace host {

struct LocalTimeOfDay {
  unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
};

// "[+%6lldms] " of the whole milliseconds (rounded towards zero).
std::string FormatRingPrefix(std::chrono::nanoseconds elapsed);
// "%02u:%02u:%02u.%03u [t%05lu] ".
std::string FormatTracePrefix(const LocalTimeOfDay& time, unsigned long threadId);
// A system failure code as "0x%08X".
std::string FormatHresult(int32_t code);

// Where the trace file lives and what its lines carry; one implementation per
// platform (win32/, linux/).
std::optional<std::filesystem::path> FaceCameraTempFolder();
LocalTimeOfDay LocalTimeNow();
unsigned long CurrentThreadNumber();

inline constexpr char kFaceCameraTraceFileName[] = "pelorin_face_camera.log";

class FaceCameraTraceFile {
 public:
  virtual ~FaceCameraTraceFile() = default;
  virtual void Append(std::string_view text) = 0;
};

// The file "pelorin_face_camera.log" in a folder, opened and closed for each
// line under one process-wide lock. At `capBytes` it becomes the one older
// copy ("pelorin_face_camera.log.1", replacing the previous one) and a new
// file starts. Failures drop the line silently.
class FolderTraceFile : public FaceCameraTraceFile {
 public:
  static constexpr uintmax_t kDefaultCapBytes = 2u * 1024 * 1024;
  explicit FolderTraceFile(std::optional<std::filesystem::path> folder, uintmax_t capBytes = kDefaultCapBytes)
      : _folder(std::move(folder)), _capBytes(capBytes) {}
  void Append(std::string_view text) override;

 private:
  std::optional<std::filesystem::path> _folder;
  uintmax_t _capBytes;
};

class FaceCameraLog {
 public:
  static constexpr size_t kMaxLines = 200;
  // `file` may be null: lines then reach only the ring.
  FaceCameraLog(std::shared_ptr<HostClock> clock, std::shared_ptr<FaceCameraTraceFile> file);

  void Log(std::string_view text);
  // The ring from the oldest line, a line feed after each; empty when none.
  std::string GetLogText() const;
  // Removes every line and moves the time zero to now.
  void Reset();

 private:
  std::shared_ptr<HostClock> _clock;
  std::shared_ptr<FaceCameraTraceFile> _file;
  mutable std::mutex _mutex;
  std::deque<std::string> _lines;
  std::chrono::nanoseconds _t0;
};

}  // namespace host
