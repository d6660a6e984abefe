/*
 * Writes a line to stderr as UTF-8, adding the newline.
 */
#include "app_core_kit/console_line.h"

#include <cstdio>

namespace app {

void printConsoleLine(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

}  // namespace app
