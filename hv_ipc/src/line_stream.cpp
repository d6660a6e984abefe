/*
 * Cuts a byte stream into lines ended by LF, CR or CR LF and hands each to the sink once its UTF-8
 * is checked. add keeps an unfinished line in _pending between chunks, and close hands on what
 * remains. After one error or the end, _ended makes further calls do nothing.
 */
#include "hv_ipc/line_stream.h"

#include <cstring>

namespace app {

const char* hvLineErrorText(HvLineError error) {
  switch (error) {
    case HvLineError::malformedUtf8: return "hv_ipc: malformed UTF-8 from the pipe";
    case HvLineError::lineTooLong: return "hv_ipc: line longer than 32 MiB from the pipe";
  }
  return "hv_ipc: framing error";
}

bool hvIsStrictUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // A set high bit in one of the eight bytes means non-ASCII; the code below then takes one
      // character before the next try at eight.
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;        // overlong
      if (c == 0xED) hi = 0x9F;        // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;        // overlong
      if (c == 0xF4) hi = 0x8F;        // above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end is malformed: E2 82 leaves 2 bytes where extra is 2, and 2 <=
    // 2 returns false.
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += extra + 1;
  }
  return true;
}

void LinesFromBytes::add(std::string_view chunk) {
  if (_ended) return;
  std::size_t at = 0;
  if (_afterCr && !chunk.empty()) {
    _afterCr = false;
    if (chunk[0] == '\n') at = 1;  // the LF of a CR LF split across chunks
  }
  while (at < chunk.size()) {
    const void* hit = nullptr;
    std::size_t stop = chunk.size();
    // The next terminator: the nearer of LF and CR.
    const char* base = chunk.data() + at;
    const std::size_t left = chunk.size() - at;
    if (const void* lf = std::memchr(base, '\n', left)) {
      hit = lf;
      stop = at + static_cast<std::size_t>(static_cast<const char*>(lf) - base);
    }
    // Searched only up to the LF found, so a hit is nearer.
    if (const void* cr = std::memchr(base, '\r', (hit ? stop - at : left))) {
      hit = cr;
      stop = at + static_cast<std::size_t>(static_cast<const char*>(cr) - base);
    }
    // Tested before appending, so _pending stays within the limit; the terminator does not count.
    if (_pending.size() + (stop - at) > kHvIpcMaxLineBytes) {
      fail(HvLineError::lineTooLong);
      return;
    }
    _pending.append(chunk.data() + at, stop - at);
    // No terminator yet: the next chunk continues the line.
    if (!hit) return;
    const char terminator = chunk[stop];
    at = stop + 1;
    if (terminator == '\r') {
      if (at < chunk.size()) {
        if (chunk[at] == '\n') ++at;
      } else {
        _afterCr = true;
      }
    }
    emitLine();
    if (_ended) return;
  }
}

void LinesFromBytes::close() {
  if (_ended) return;
  // A last line without a terminator still counts; if malformed, it ends in the error and done is
  // not called.
  if (!_pending.empty()) emitLine();
  if (_ended) return;
  _ended = true;
  if (_sink.done) _sink.done();
}

void LinesFromBytes::emitLine() {
  if (!hvIsStrictUtf8(_pending)) {
    fail(HvLineError::malformedUtf8);
    return;
  }
  std::string line;
  line.swap(_pending);
  if (_sink.line) _sink.line(std::move(line));
}

void LinesFromBytes::fail(HvLineError error) {
  _ended = true;
  // Swapping with a fresh string also gives the memory back, which clear() need not do.
  std::string().swap(_pending);
  if (_sink.error) _sink.error(error);
}

std::string lineToBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 1);
  bytes.append(text);
  bytes.push_back('\n');
  return bytes;
}

}  // namespace app
