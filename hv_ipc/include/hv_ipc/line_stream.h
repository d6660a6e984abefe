#pragma once
// The line framing of the companion link: incoming bytes become text lines
// (strict UTF-8; a line ends at LF, CR LF or a lone CR; empty lines kept; the
// text after the last terminator is the last line when the bytes end), and
// an outgoing line becomes its UTF-8 bytes and one LF. Qt-free, so that the
// Win32 transport and the test companion use it too.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace app {

// A line longer than this (without its terminator) ends the connection: a
// peer that never sends a terminator cannot make the buffer grow for ever.
inline constexpr std::size_t kHvIpcMaxLineBytes = 32u * 1024 * 1024;

enum class HvLineError { malformedUtf8, lineTooLong };
const char* hvLineErrorText(HvLineError error);

// Where the decoded lines go: each line, then either one error or the end.
struct HvLineSink {
  std::function<void(std::string line)> line;
  std::function<void(HvLineError error)> error;
  std::function<void()> done;
};

// The line stream of a byte stream: add the chunks in order, then close.
// Chunk borders do not matter. After an error nothing more is delivered and
// later bytes are not kept.
class LinesFromBytes {
 public:
  explicit LinesFromBytes(HvLineSink sink) : _sink(std::move(sink)) {}
  void add(std::string_view chunk);
  // The end of the bytes: the unterminated rest is the last line.
  void close();
  bool ended() const { return _ended; }

 private:
  void emitLine();
  void fail(HvLineError error);

  HvLineSink _sink;
  std::string _pending;
  bool _afterCr = false;
  bool _ended = false;
};

inline LinesFromBytes linesFromBytes(HvLineSink sink) { return LinesFromBytes(std::move(sink)); }

// The UTF-8 bytes of the text followed by one LF.
std::string lineToBytes(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF, no cut sequence).
bool hvIsStrictUtf8(std::string_view bytes);

}  // namespace app
