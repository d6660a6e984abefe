#pragma once
// The application version as the number the server expects.

#include <QString>

#include "app_core_kit/text_exception.h"

namespace app {

class VersionFormatError : public TextError {
 public:
  using TextError::TextError;
};

// "a.b.c" → a, b as four digits, c as three: "1.2.94" gives 10002094.
// Throws VersionFormatError for anything else.
qint64 appVersionToNumber(const QString& version);

}  // namespace app
