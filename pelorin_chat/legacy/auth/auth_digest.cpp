/*
 * Each digest is taken over the UTF-8 bytes of one joined string and returned as hex text. Field
 * order, separators and letter case all enter the result, so changing one of them changes the
 * digest.
 */
#include "auth/auth_digest.h"

#include <QCryptographicHash>

#include "config/protected_config.h"

namespace app {

QString calculateMD5Hash(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString calculateAuthHashForSharedSecret(const QString& authId, const QString& sessionId, const QString& sharedSecret) {
  // The whole joined string is lowered, not just the ids: "A", "X" and "S" are hashed as "a:s:x".
  return calculateMD5Hash((authId + u':' + sharedSecret + u':' + sessionId).toLower());
}

QString calculateAuthHashForToken(const QString& ssoSecret, const QString& sessionId, const QString& token) {
  return calculateMD5Hash((token + u':' + ssoSecret + u':' + sessionId).toLower());
}

QString ssoAppSign(const QStringList& parts, const QString& ssoSecret) {
  QStringList all = parts;
  // For the parts a and b with the secret k, the signed text is "a;b;{k}". An empty list gives
  // "{k}".
  all << u'{' + ssoSecret + u'}';
  return QString::fromLatin1(QCryptographicHash::hash(all.join(u';').toUtf8(), QCryptographicHash::Sha1).toHex()).toUpper();
}

QString ssoAppSign(const QStringList& parts) {
  return ssoAppSign(parts, ProtectedConfig::ssoSecretOrFallback());
}

}  // namespace app
