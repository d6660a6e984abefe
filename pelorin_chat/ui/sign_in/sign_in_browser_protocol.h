#pragma once
// The line protocol between the application and its sign-in browser helper
// (data/sign_in_browser, the only program that loads Qt WebEngine). Each
// message is one line of UTF-8 ending in "\n".
//
// Application to helper, once, then its input is closed to end the helper:
//   "start <callback scheme> <sign-in URL>"
// Helper to application:
//   "window <decimal id>"   the native window of the page, to embed (once)
//   "callback <URL>"        the main frame went to the callback
//   "close"                 the page was closed by hand (Escape)
//   "log <text>"            a line for the application's log (redacted there)

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace app {

namespace web_auth {

// Longest line either side accepts (a sign-in URL with its query fits well).
inline constexpr qsizetype kMaxBrowserLine = 64 * 1024;

struct BrowserStart {
  QString callbackScheme;
  QUrl signInUrl;
};
QByteArray startLine(const QString& callbackScheme, const QUrl& signInUrl);
// The helper's reading of its start line (without or with its "\n"); nothing when malformed.
std::optional<BrowserStart> parseStartLine(const QByteArray& line);

enum class BrowserEvent { window, callback, close, log };
struct BrowserMessage {
  BrowserEvent kind = BrowserEvent::log;
  quint64 window = 0;  // window
  QString text;        // callback URL, log line
};
QByteArray windowLine(quint64 id);
QByteArray callbackLine(const QString& url);
QByteArray closeLine();
QByteArray logLine(const QString& text);
// The application's reading of one helper line (without or with its "\n"):
// nothing for anything malformed, and for a callback whose URL is not valid
// or not of the expected scheme.
std::optional<BrowserMessage> parseBrowserLine(const QByteArray& line, const QString& callbackScheme);

}  // namespace web_auth

}  // namespace app
