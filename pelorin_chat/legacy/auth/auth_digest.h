#pragma once
// The digests of the activation: the session and token auth hashes (MD5) and
// the request signature of the service-endpoint calls (SHA-1).

#include <QString>
#include <QStringList>

namespace app {

// MD5 over the UTF-8 bytes, 32 lower-case hex digits.
QString calculateMD5Hash(const QString& text);
// MD5 of lower(authId + ":" + sharedSecret + ":" + sessionId).
QString calculateAuthHashForSharedSecret(const QString& authId, const QString& sessionId, const QString& sharedSecret);
// MD5 of lower(token + ":" + ssoSecret + ":" + sessionId).
QString calculateAuthHashForToken(const QString& ssoSecret, const QString& sessionId, const QString& token);

// Upper-case hex SHA-1 of the parts and "{" + secret + "}" joined with ";".
QString ssoAppSign(const QStringList& parts, const QString& ssoSecret);
// The same with the SSO signing secret of ProtectedConfig.
QString ssoAppSign(const QStringList& parts);

}  // namespace app
