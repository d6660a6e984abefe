#pragma once
// User ids of the 22-character form that message texts mention: one whom the
// tests' name lookups know, and one whom they do not.

#include <QString>

namespace testing_support {

inline const QString kAnnUserId = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA");
inline const QString kUnknownUserId = QStringLiteral("NNNNNNNNNNNNNNNNNNNNNN");

}  // namespace testing_support
