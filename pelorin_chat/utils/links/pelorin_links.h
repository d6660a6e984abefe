#pragma once
// Product links: links on the "pelorin" scheme and on the product's web site
// (and its invite host), built and recognised; QrPayload reads the two links
// the system acts on from any text (a calling card or a login request).
// All functions are pure.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace app {

// The product web host and the invite host: settings (PELORIN_WEB_HOST,
// PELORIN_INVITE_HOST), with the demo values as defaults.
struct LinkHosts {
  QString productWebHost;
  QString inviteHost;
  static const LinkHosts& current();
};

QString pelorinChatDeepLink(const QString& chatId);
QString pelorinCallingCardUniversalUrl(const QString& userId, const LinkHosts& hosts = LinkHosts::current());
bool isPelorinLinkHost(const QString& host, const LinkHosts& hosts = LinkHosts::current());
bool isPelorinUri(const QUrl& uri, const LinkHosts& hosts = LinkHosts::current());
// Path segments as the parser splits them: no empty first segment for a
// leading "/", percent-decoded.
QStringList pathSegments(const QUrl& uri);
// A query value, form-decoded ("+" is a space); none when absent.
std::optional<QString> queryValue(const QUrl& uri, const QString& key);
bool isLocaleSegment(const QString& segment);
bool isPelorinCardPath(const QStringList& segments);
bool isPelorinJoinRoomPath(const QStringList& segments);
std::optional<QString> pelorinLoginRequestCodeFromPath(const QStringList& segments);
std::optional<QString> pelorinLoginAsCodeFromUri(const QUrl& uri, const LinkHosts& hosts = LinkHosts::current());
std::optional<QString> pelorinLoginAsCodeFromCodeField(const QString& text, int expectedCodeLength,
                                                       const LinkHosts& hosts = LinkHosts::current());
std::optional<QString> extractPelorinLink(const QString& text, const LinkHosts& hosts = LinkHosts::current());
// The first segment that reads as an integer.
std::optional<qint64> extractRoomId(const QStringList& segments);

enum class QrPayloadKind { callingCard, loginRequest };
struct QrPayload {
  QrPayloadKind kind = QrPayloadKind::callingCard;
  QString raw;
  std::optional<QString> userId;  // calling cards only
  static std::optional<QrPayload> tryParse(const QString& text, const LinkHosts& hosts = LinkHosts::current());
};

}  // namespace app
