#pragma once
// The application's passkey client: reads the server's WebAuthn options for
// its relying party, builds the client data with its origin, lets the
// authenticator sign it and answers the WebAuthn response JSON. Every
// failure is a PasskeyClientException whose kind passkeyFailureOf gives.

#include <QString>
#include <memory>

#include "passkey_client_kit/passkey_authenticator.h"
#include "passkey_client_kit/passkey_client.h"

namespace app {

class SystemPasskeyClient : public PasskeyClient {
 public:
  SystemPasskeyClient(QString relyingPartyId, std::shared_ptr<PasskeyAuthenticator> authenticator);

  QCoro::Task<bool> isSupported() override;
  QCoro::Task<QString> origin() override;
  QCoro::Task<QString> create(QString creationOptionsJson, QString label) override;
  QCoro::Task<QString> get(QString requestOptionsJson) override;
  void cancel() override;

  const QString& relyingPartyId() const { return _rpId; }
  QString originText() const { return QStringLiteral("https://") + _rpId; }

 private:
  QString _rpId;
  std::shared_ptr<PasskeyAuthenticator> _authenticator;
};

}  // namespace app
