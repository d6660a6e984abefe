#pragma once
// The platform side of passkeys: the client contract that the sign-in and the
// security settings call, its failure kinds and the platform errors they come
// from. SystemPasskeyClient (system_passkey_client.h) is the implementation.

#include <QString>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"

namespace app {

// pinBlocked: the security key refuses its PIN after too many wrong ones.
enum class PasskeyFailure { cancelled, notSupported, noProvider, domainNotAssociated, noCredential, pinBlocked, failed };
QString passkeyFailureName(PasskeyFailure kind);

class PasskeyClientException : public TextError {
 public:
  PasskeyClientException(PasskeyFailure kind, QString message)
      : TextError(QStringLiteral("PasskeyClientException(") + passkeyFailureName(kind) + QStringLiteral("): ") + message),
        kind(kind), text(std::move(message)) {}
  PasskeyFailure kind;
  QString text;
};

// How the platform's passkey facility failed.
struct PlatformPasskeyError {
  enum class Kind {
    cancelled, unsupported, deviceNotSupported, noCreateOption, syncAccountUnavailable, signInAccountMissing,
    domainNotAssociated, noCredentials, pinBlocked, platformException, other
  };
  Kind kind = Kind::other;
  QString code;  // for platformException
  QString message;
};
PasskeyFailure passkeyFailureOf(const PlatformPasskeyError& error);

// A platform error thrown by an authenticator.
class PlatformPasskeyException : public TextError {
 public:
  explicit PlatformPasskeyException(PlatformPasskeyError error) : TextError(error.message), error(std::move(error)) {}
  PlatformPasskeyError error;
};

class PasskeyClient {
 public:
  virtual ~PasskeyClient() = default;
  virtual QCoro::Task<bool> isSupported() = 0;
  // "https://" followed by the relying-party id.
  virtual QCoro::Task<QString> origin() = 0;
  virtual QCoro::Task<QString> create(QString creationOptionsJson, QString label) = 0;
  virtual QCoro::Task<QString> get(QString requestOptionsJson) = 0;
  // Ends a running create or get (it fails as cancelled); nothing when none runs.
  virtual void cancel() {}
};

}  // namespace app
