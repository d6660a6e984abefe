#include "ui/file_tiles/jpeg_thumb_reader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "app_ui_kit/files/picture_guard.h"
#include "ui/file_tiles/box_scaler.h"

namespace app {

namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  std::chrono::steady_clock::time_point deadline;
  std::chrono::milliseconds timeLimit;
};

void onJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (a stream cut short, extra bytes) leave the rows the decoder could make.
void ignoreJpegMessage(j_common_ptr) {}

// Each scan of a progressive file is a pass over every coefficient: a file
// of many small scans costs minutes, so a scan past the limit ends the decode,
// and so does a decode past its time limit (the decoder reports its progress
// at each row of blocks).
void limitWork(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
  if (scan > kit::kMaxJpegScans) {
    std::snprintf(errors->message, sizeof errors->message, "too many scans: over %d", kit::kMaxJpegScans);
    std::longjmp(errors->jump, 1);
  }
  if (std::chrono::steady_clock::now() > errors->deadline) {
    std::snprintf(errors->message, sizeof errors->message, "the decode took longer than %lld ms",
                  static_cast<long long>(errors->timeLimit.count()));
    std::longjmp(errors->jump, 1);
  }
}

// Decoded rows shrunk by a second thread while the decoder goes on, handed
// over in batches. The decoder never waits for that thread to be scheduled:
// when the ring is full, or at the end, it shrinks the rows itself.
class RowHandOver {
 public:
  // Rows the decoder writes ahead in: four batches.
  static constexpr int kBatch = 16, kSpareRows = 4 * kBatch;

  RowHandOver(BoxScaler& scaler, int rows)
      : _scaler(scaler), _rows(rows), _room(scaler.ringRows()), _shrunkFrom(scaler.firstNeeded()) {
    _thread = std::thread([this] { shrinkAsWritten(); });
  }
  ~RowHandOver() {
    {
      std::lock_guard lock(_mutex);
      _stopped = true;
    }
    _changed.notify_all();
    _thread.join();
  }
  RowHandOver(const RowHandOver&) = delete;
  RowHandOver& operator=(const RowHandOver&) = delete;

  // The slot of source row `row` (the rows before it written), once the row
  // it replaces is no longer needed.
  uchar* slotFor(int row) {
    if (row >= _shrunkFrom.load(std::memory_order_acquire) + _room) shrinkBefore(row);
    return _scaler.rowAt(row);
  }
  // Source row `row` is written.
  void written(int row) {
    if ((row + 1) % kBatch != 0 && row + 1 != _rows) return;
    {
      std::lock_guard lock(_mutex);
      _written = row + 1;
    }
    _changed.notify_all();
  }
  // Every row is written: the ones not shrunk yet are shrunk here.
  void finish() { shrinkBefore(_rows); }

 private:
  // Makes the output rows that source rows [0, count) complete.
  void shrinkBefore(int count) {
    std::lock_guard scaling(_scaling);
    _scaler.rowsWritten(count);
    _shrunkFrom.store(_scaler.firstNeeded(), std::memory_order_release);
  }
  void shrinkAsWritten() {
    int seen = 0;
    for (;;) {
      {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return _stopped || _written > seen; });
        if (_stopped) return;
        seen = _written;
      }
      shrinkBefore(seen);
    }
  }

  BoxScaler& _scaler;
  const int _rows, _room;
  std::mutex _scaling;                 // one thread in the scaler at a time
  std::atomic<int> _shrunkFrom;        // the scaler's firstNeeded after its last rows
  std::mutex _mutex;                   // guards _written and _stopped
  std::condition_variable _changed;
  int _written = 0;
  bool _stopped = false;
  std::thread _thread;
};

// What the decode needs outside libjpeg's frame: the scaler and its thread
// live here, so the jump out of an error skips no destructor.
struct JpegJob {
  const QByteArray& bytes;
  QSize size;
  qint64 memoryLimit;
  std::chrono::milliseconds timeLimit;
  std::optional<BoxScaler> scaler;
  std::optional<RowHandOver> handOver;
  JpegErrors errors{};
  bool unsupported = false;

  // The largest of the decoder's scales that keeps the picture at least `size`.
  static int divisorFor(QSize stored, QSize size) {
    for (int d : {8, 4, 2})
      if ((stored.width() + d - 1) / d >= size.width() && (stored.height() + d - 1) / d >= size.height()) return d;
    return 1;
  }
  // The box scaler takes sizes it shrinks by at most 64 times.
  bool fits(QSize decoded) const {
    return decoded.width() >= size.width() && decoded.height() >= size.height() &&
           decoded.width() / size.width() <= 64 && decoded.height() / size.height() <= 64;
  }
  bool begin(QSize decoded) {
    scaler.emplace(decoded, size, QImage::Format_RGB32, RowHandOver::kSpareRows);
    if (scaler->isNull()) return false;
    handOver.emplace(*scaler, decoded.height());
    return true;
  }
  // The decode ended: the rows left are shrunk when it succeeded, and the thread ends.
  void end(bool decoded) {
    if (decoded && handOver) handOver->finish();
    handOver.reset();
  }
};

// Only plain data in this frame: libjpeg's errors jump back to the setjmp.
bool runJpegDecode(JpegJob& job) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&job.errors.manager);
  job.errors.manager.error_exit = onJpegError;
  job.errors.manager.output_message = ignoreJpegMessage;
  if (setjmp(job.errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitWork;
  job.errors.deadline = std::chrono::steady_clock::now() + job.timeLimit;
  job.errors.timeLimit = job.timeLimit;
  info.progress = &progress;
  info.mem->max_memory_to_use = long(job.memoryLimit);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(job.bytes.constData()), static_cast<unsigned long>(job.bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_RGB) {
    job.unsupported = true;
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRX;  // RGB32 in memory, the padding byte 0xff
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned int>(JpegJob::divisorFor(QSize(int(info.image_width), int(info.image_height)), job.size));
  jpeg_calc_output_dimensions(&info);
  const QSize decoded(int(info.output_width), int(info.output_height));
  if (!job.fits(decoded)) {
    job.unsupported = true;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (!job.begin(decoded)) {
    std::snprintf(job.errors.message, sizeof job.errors.message, "out of memory for %dx%d", job.size.width(), job.size.height());
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    const int at = int(info.output_scanline);
    JSAMPROW row = job.handOver->slotFor(at);
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    job.handOver->written(at);
  }
  const bool complete = info.output_scanline == info.output_height;
  if (complete) jpeg_finish_decompress(&info);
  else std::snprintf(job.errors.message, sizeof job.errors.message, "the picture ended early");
  jpeg_destroy_decompress(&info);
  return complete;
}

}  // namespace

JpegThumbResult decodeJpegToSize(const QByteArray& bytes, QSize size, qint64 memoryLimitBytes,
                                 std::chrono::milliseconds timeLimit) {
  JpegThumbResult out;
  if (size.isEmpty()) {
    out.error = QStringLiteral("no size to decode to");
    return out;
  }
  JpegJob job{bytes, size, memoryLimitBytes, timeLimit, std::nullopt, std::nullopt};
  const bool decoded = runJpegDecode(job);
  job.end(decoded);
  if (decoded) {
    out.image = job.scaler->takeResult();
    return out;
  }
  out.unsupported = job.unsupported;
  out.error = QString::fromLocal8Bit(job.errors.message);
  return out;
}

}  // namespace app
