/*
 * Builds the product's own links and recognises them in text typed, pasted or scanned. Recognition
 * goes from a string to a strictly parsed QUrl, then to the scheme or host, and then to decoded
 * path segments and query values. The path helpers work on segment lists alone and do not look at
 * the host, so their callers check that first. Results come back as optionals, where none means
 * that the input is not such a link or lacks its code or id.
 */
#include "utils/links/pelorin_links.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace app {

namespace {

const QString kScheme = QStringLiteral("pelorin");

QString normalizedHost(const QString& host) {
  QString h = host.toLower();
  if (h.startsWith(u"www.")) h = h.mid(4);
  return h;
}

// The rule of card paths, for any word.
bool isLocalizedPath(const QStringList& s, const QString& word) {
  // The word may come first or right after a locale: "card" and "ru/card" match, "shop/card" does
  // not. The comparison is case-sensitive, and segments after the word are ignored.
  if (s.isEmpty()) return false;
  if (s.at(0) == word) return true;
  return s.size() >= 2 && s.at(1) == word && isLocaleSegment(s.at(0));
}

// QUrl lower-cases the scheme while parsing, so "HTTPS" passes too.
bool isWebScheme(const QUrl& uri) { return uri.scheme() == u"https" || uri.scheme() == u"http"; }

std::optional<QString> asPelorinLink(QString token, const LinkHosts& hosts) {
  static const QRegularExpression leading(QStringLiteral("^[(\\[{<«\"']+"));
  static const QRegularExpression trailing(QStringLiteral("[.,;:!?)\\]}>»\"']+$"));
  token.remove(leading);
  token.remove(trailing);
  if (token.isEmpty()) return std::nullopt;
  // Built on each call because the hosts are a parameter. The host must be followed by "/", "?",
  // "#" or the end, so "pelorin.example.org" is given no scheme.
  const QRegularExpression schemeless(
      QStringLiteral("^(www\\.)?(%1|%2)([/?#]|$)")
          .arg(QRegularExpression::escape(hosts.productWebHost), QRegularExpression::escape(hosts.inviteHost)),
      QRegularExpression::CaseInsensitiveOption);
  if (schemeless.match(token).hasMatch()) token = QStringLiteral("https://") + token;
  const QUrl uri(token, QUrl::StrictMode);
  if (!uri.isValid() || !isPelorinUri(uri, hosts)) return std::nullopt;
  return token;
}

}  // namespace

// The environment is read once, at the first call; later changes to the variables have no effect.
const LinkHosts& LinkHosts::current() {
  static const LinkHosts hosts{
      qEnvironmentVariable("PELORIN_WEB_HOST", QStringLiteral("pelorin.example")).toLower(),
      qEnvironmentVariable("PELORIN_INVITE_HOST", QStringLiteral("invite.pelorin.example")).toLower()};
  return hosts;
}

// Encoding keeps an id with reserved characters in one segment: "a/b" becomes "a%2Fb", which
// pathSegments turns back into "a/b".
QString pelorinChatDeepLink(const QString& chatId) {
  return kScheme + QStringLiteral("://chat/") + QString::fromUtf8(QUrl::toPercentEncoding(chatId));
}

QString pelorinCallingCardUniversalUrl(const QString& userId, const LinkHosts& hosts) {
  return QStringLiteral("https://") + hosts.productWebHost + QStringLiteral("/card?user-id=") +
         QString::fromUtf8(QUrl::toPercentEncoding(userId));
}

bool isPelorinLinkHost(const QString& host, const LinkHosts& hosts) { return normalizedHost(host) == hosts.productWebHost; }

// Wider than isPelorinLinkHost: it also takes the invite host and everything on the product
// scheme, whatever follows.
bool isPelorinUri(const QUrl& uri, const LinkHosts& hosts) {
  if (uri.scheme() == kScheme) return true;
  if (!isWebScheme(uri)) return false;
  const QString h = normalizedHost(uri.host());
  return h == hosts.productWebHost || h == hosts.inviteHost;
}

// Splitting comes before decoding, so an encoded slash stays inside its segment. The path "/"
// gives an empty list, and a trailing slash leaves an empty last segment.
QStringList pathSegments(const QUrl& uri) {
  QString path = uri.path(QUrl::FullyEncoded);
  if (path.startsWith(u'/')) path = path.mid(1);
  if (path.isEmpty()) return {};
  QStringList out;
  for (const QString& part : path.split(u'/')) out << QUrl::fromPercentEncoding(part.toUtf8());
  return out;
}

std::optional<QString> queryValue(const QUrl& uri, const QString& key) {
  const QUrlQuery query(uri.query(QUrl::FullyEncoded));
  if (!query.hasQueryItem(key)) return std::nullopt;
  // The value is fetched still encoded so that a literal "+" can be told from "%2B": "a+b%2Bc"
  // becomes "a b+c". A key with no value gives an empty string, not none.
  QString encoded = query.queryItemValue(key, QUrl::FullyEncoded);
  encoded.replace(u'+', QStringLiteral("%20"));
  return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// Checks the shape only, not whether the language exists: "en", "pt-BR" and "zh-Hans" pass, "eng"
// and "en_US" do not.
bool isLocaleSegment(const QString& segment) {
  static const QRegularExpression locale(QStringLiteral("^[a-zA-Z]{2}(-[a-zA-Z]{2,4})?$"));
  return locale.match(segment).hasMatch();
}

bool isPelorinCardPath(const QStringList& segments) { return isLocalizedPath(segments, QStringLiteral("card")); }

bool isPelorinJoinRoomPath(const QStringList& segments) {
  return isLocalizedPath(segments, QStringLiteral("minimaljoin")) || isLocalizedPath(segments, QStringLiteral("joinroom"));
}

std::optional<QString> pelorinLoginRequestCodeFromPath(const QStringList& s) {
  // The start moves to 1 when a locale precedes the word, so "ru/login-request/AB12" and
  // "login-request/AB12" both give AB12.
  const int start = s.size() >= 2 && isLocaleSegment(s.at(0)) && s.at(1) == u"login-request" ? 1 : 0;
  if (start >= s.size() || s.at(start) != u"login-request") return std::nullopt;
  if (start + 1 >= s.size()) return std::nullopt;
  const QString code = s.at(start + 1).trimmed();
  if (code.isEmpty()) return std::nullopt;
  return code;
}

std::optional<QString> pelorinLoginAsCodeFromUri(const QUrl& uri, const LinkHosts& hosts) {
  // Takes the word as the host on the product scheme, or as the path on the product web host. The
  // invite host is not accepted here.
  const bool accepted =
      (uri.scheme() == kScheme && uri.host() == u"login-as") ||
      (isWebScheme(uri) && isPelorinLinkHost(uri.host(), hosts) && isLocalizedPath(pathSegments(uri), QStringLiteral("login-as")));
  if (!accepted) return std::nullopt;
  const QString code = queryValue(uri, QStringLiteral("user-id")).value_or(QString()).trimmed();
  if (code.isEmpty()) return std::nullopt;
  return code;
}

std::optional<QString> pelorinLoginAsCodeFromCodeField(const QString& text, int expectedCodeLength,
                                                       const LinkHosts& hosts) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QUrl uri(t, QUrl::StrictMode);
  if (uri.isValid()) {
    if (auto code = pelorinLoginAsCodeFromUri(uri, hosts)) return code;
  }
  static const QRegularExpression digits(QStringLiteral("^\\d+$"));
  // Text that is no login link counts as a code only if it is longer than expected and not all
  // digits. With a length of 6, "abc1234" is returned, while "1234567" and "abc12" give none. A
  // length of 0 or less turns this off.
  if (!digits.match(t).hasMatch() && expectedCodeLength > 0 && t.size() > expectedCodeLength) return t;
  return std::nullopt;
}

std::optional<QString> extractPelorinLink(const QString& text, const LinkHosts& hosts) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (auto whole = asPelorinLink(t, hosts)) return whole;
  static const QRegularExpression space(QStringLiteral("\\s+"));
  // Words are tried from left to right, and the first link found wins.
  for (const QString& token : t.split(space, Qt::SkipEmptyParts)) {
    if (auto link = asPelorinLink(token, hosts)) return link;
  }
  return std::nullopt;
}

std::optional<qint64> extractRoomId(const QStringList& segments) {
  static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
  for (const QString& s : segments) {
    if (!integer.match(s).hasMatch()) continue;
    bool ok = false;
    const qint64 id = s.toLongLong(&ok);
    // A number too large for qint64 fails the conversion, and the search goes on with the next
    // segment.
    if (ok) return id;
  }
  return std::nullopt;
}

std::optional<QrPayload> QrPayload::tryParse(const QString& text, const LinkHosts& hosts) {
  const QString t = text.trimmed();
  // "pelorin://user-id=<id>": the id stands in the host, where the URL parser
  // refuses "=".
  static const QRegularExpression idInHost(QStringLiteral("^pelorin://user-id=([^/?#]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (const auto m = idInHost.match(t); m.hasMatch()) {
    const QUrl rest(QStringLiteral("pelorin://card") + t.mid(m.capturedEnd(0)), QUrl::StrictMode);
    QString id = rest.isValid() ? queryValue(rest, QStringLiteral("user-id")).value_or(QString()) : QString();
    if (id.trimmed().isEmpty()) id = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    if (!id.trimmed().isEmpty()) return QrPayload{QrPayloadKind::callingCard, t, id.trimmed()};
    return std::nullopt;
  }
  const QUrl uri(t, QUrl::StrictMode);
  if (t.isEmpty() || !uri.isValid()) return std::nullopt;
  const bool web = isWebScheme(uri) && isPelorinLinkHost(uri.host(), hosts);
  const QStringList segments = pathSegments(uri);
  std::optional<QString> code;
  if (web) {
    code = pelorinLoginRequestCodeFromPath(segments);
  } else if (uri.scheme() == kScheme && uri.host() == u"login-request" && !segments.isEmpty() &&
             !segments.first().trimmed().isEmpty()) {
    code = segments.first().trimmed();
  }
  // The login request is tested before the calling card. Its code only decides the kind and is not
  // stored, so a receiver has to take it from raw.
  if (code) return QrPayload{QrPayloadKind::loginRequest, t, std::nullopt};
  std::optional<QString> id;
  if (web) {
    if (isPelorinCardPath(segments)) id = queryValue(uri, QStringLiteral("user-id"));
  } else if (uri.scheme() == kScheme) {
    id = queryValue(uri, QStringLiteral("user-id"));
    if ((!id || id->isEmpty()) && uri.host().startsWith(u"user-id=")) id = uri.host().mid(8);
  }
  if (id && !id->trimmed().isEmpty()) return QrPayload{QrPayloadKind::callingCard, t, id->trimmed()};
  return std::nullopt;
}

}  // namespace app
