#pragma once
// One line on standard error: the start-up and service traces that the program
// tests and a developer's terminal read, written at once beside the logger.

#include <QString>

namespace app {

void printConsoleLine(const QString& line);

}  // namespace app
