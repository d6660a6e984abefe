#pragma once
// The current call stack as text, one frame a line ("#0 ...").

#include <QString>

namespace app {

QString currentStackTrace(int skipFrames = 1);

}  // namespace app
