/*
 * Returns the current call stack as text, one numbered frame per line, or an empty string where
 * execinfo.h is not available.
 */
#include "app_core_kit/stack_trace.h"

#include <QStringList>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#include <cstdlib>
#define PELORIN_HAS_BACKTRACE 1
#endif

namespace app {

QString currentStackTrace(int skipFrames) {
#ifdef PELORIN_HAS_BACKTRACE
  void* frames[64];
  const int count = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) return {};
  QStringList lines;
  // Numbering restarts after the skipped frames: with skipFrames 2, frame 2 is printed as #0.
  for (int i = skipFrames; i < count; ++i) {
    lines << QStringLiteral("#%1 ").arg(i - skipFrames) + QString::fromLocal8Bit(symbols[i]);
  }
  // backtrace_symbols allocates one block for all strings, so a single free releases them.
  std::free(symbols);
  return lines.join(u'\n');
#else
  return {};
#endif
}

}  // namespace app
