#pragma once
// The system key store is locked and nothing of the key is known: an account
// id may be stored, but its shared secret cannot be read.

#include "app_core_kit/text_exception.h"

namespace app {

class KeychainLockedError : public TextError {
 public:
  using TextError::TextError;
  QString toString() const override { return QStringLiteral("KeychainLockedError: ") + message(); }
};

}  // namespace app
