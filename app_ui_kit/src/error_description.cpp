/*
 * Turns failures of several sorts into an ErrorDescription: a kind, a short summary and longer
 * details. An exception is first reduced to ErrorFacts, the facts are then classified by type, and
 * an HTTP failure with a readable status goes on to describeHttpResponse(). Free text for the
 * summary passes through sanitizeErrorDetail(), which removes markup, stack frames and directories
 * and limits the length. Details skip that cleaning, so they may still hold paths and traces.
 */
#include "app_ui_kit/error_description.h"

#include <QRegularExpression>
#include <QStringList>

namespace kit {
namespace {

const QRegularExpression& htmlStart() {
  static const QRegularExpression re(QStringLiteral("<!doctype\\s|<html[\\s>]|<body[\\s>]|<title>"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Drops a leading type name only when it is a single word: "SomeError: refused" becomes "refused",
// while "Could not connect: refused" stays whole because of the spaces before the colon.
QString stripTypePrefix(const QString& text) {
  const qsizetype at = text.indexOf(QStringLiteral(": "));
  if (at > 0 && !text.left(at).contains(QLatin1Char(' '))) return text.mid(at + 2);
  return text;
}

QString rightTrimmed(const QString& s) {
  qsizetype end = s.size();
  while (end > 0 && s[end - 1].isSpace()) --end;
  return s.left(end);
}

// Whole seconds are shown as such: 30000 gives "timeout 30s", 1500 gives "timeout 1500ms", and no
// value gives plain "timeout".
QString timeoutSummary(std::optional<qint64> ms) {
  if (!ms) return QStringLiteral("timeout");
  if (*ms % 1000 == 0) return QStringLiteral("timeout %1s").arg(*ms / 1000);
  return QStringLiteral("timeout %1ms").arg(*ms);
}

}  // namespace

QString toString(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::offline: return QStringLiteral("offline");
    case ErrorKind::timeout: return QStringLiteral("timeout");
    case ErrorKind::serverUnavailable: return QStringLiteral("serverUnavailable");
    case ErrorKind::rejected: return QStringLiteral("rejected");
    case ErrorKind::unknown: return QStringLiteral("unknown");
  }
  // Reached only by a value outside the enumerators; without a default case the compiler can warn
  // about a missing one.
  return QString();
}

QString ErrorDescription::toString() const {
  // The kit:: qualifier is needed because the member's own name hides the free function.
  return QStringLiteral("ErrorDescription(") + kit::toString(kind) + QStringLiteral(", ") + summary + QLatin1Char(')');
}

bool looksLikeHtml(const QString& text) { return htmlStart().match(text).hasMatch(); }

// Returns the decoded title with its whitespace collapsed to single spaces, or nothing when the
// tag is missing or blank, so callers can supply their own fallback.
std::optional<QString> htmlTitle(const QString& text) {
  static const QRegularExpression re(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption);
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  QString t = m.captured(1);
  t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  t.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  // Must be the last entity replaced: "&amp;lt;" has to end as the text "&lt;", and decoding the
  // ampersand earlier would turn it into "<".
  t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  t = t.simplified();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// The steps build on each other: markup, frames and paths are shortened first, so that the line
// and character limits are spent on text worth reading. The ellipsis is added after the cut, so a
// shortened result can be one character longer than maxChars.
QString sanitizeErrorDetail(const QString& input, int maxLines, int maxChars) {
  QString text = input;
  // 1. An HTML page becomes its title.
  const auto html = htmlStart().match(text);
  if (html.hasMatch()) {
    // Text before the page is kept on its own line and everything from the markup on is replaced:
    // "HTTP 502" followed by a page titled "Bad Gateway" becomes those two lines.
    const QString prefix = rightTrimmed(text.left(html.capturedStart()));
    const QString replacement = htmlTitle(text.mid(html.capturedStart())).value_or(QStringLiteral("HTML page"));
    text = prefix.isEmpty() ? replacement : prefix + QLatin1Char('\n') + replacement;
  }
  // 2. Cut at the first stack frame.
  static const QRegularExpression frame(QStringLiteral("\\n#\\d+\\s"));
  const auto f = frame.match(text);
  if (f.hasMatch()) text = text.left(f.capturedStart());
  // 3. Quoted absolute paths keep only their file name.
  static const QRegularExpression path(
      QStringLiteral("(['\"])(?:/|[A-Za-z]:[/\\\\])(?:[^'\"/\\\\\\n]*[/\\\\])*([^'\"/\\\\\\n]+)\\1"));
  // '/home/u/app/a.txt' becomes '…/a.txt'. The closing quote must match the opening one, and
  // unquoted paths are left alone.
  text.replace(path, QStringLiteral("\\1…/\\2\\1"));
  // 4. Non-blank lines, right-trimmed.
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString t = rightTrimmed(line);
    if (!t.trimmed().isEmpty()) lines << t;
  }
  bool cut = false;
  if (lines.size() > maxLines) {
    lines = lines.mid(0, maxLines);
    cut = true;
  }
  QString out = lines.join(QLatin1Char('\n')).trimmed();
  if (out.size() > maxChars) {
    out = rightTrimmed(out.left(maxChars));
    cut = true;
  }
  if (cut) out += QStringLiteral("…");
  return out;
}

// Redirects and 5xx count as serverUnavailable, anything below 300 as unknown. A 4xx is a
// rejection unless its body is an HTML page: 404 with plain text is rejected, 404 with a page is
// serverUnavailable.
ErrorDescription describeHttpResponse(int status, const QString& rawBody) {
  const QString body = rawBody.trimmed();
  const bool html = looksLikeHtml(body);
  ErrorKind kind;
  if (status >= 500 || (status >= 300 && status <= 399)) {
    kind = ErrorKind::serverUnavailable;
  } else if (status < 300) {
    kind = ErrorKind::unknown;
  } else {
    kind = html ? ErrorKind::serverUnavailable : ErrorKind::rejected;
  }
  const QString head = QStringLiteral("HTTP %1").arg(status);
  QString summary;
  if (body.isEmpty()) {
    summary = head;
  } else if (html) {
    summary = head + QLatin1Char('\n') + htmlTitle(body).value_or(QStringLiteral("HTML page"));
  } else {
    // The status line uses one of the three lines and part of the 240 characters, leaving at most
    // two lines for the body.
    summary = sanitizeErrorDetail(head + QLatin1Char('\n') + body, 3, 240);
  }
  QString details = head;
  if (!body.isEmpty()) details += QLatin1Char('\n') + (body.size() > 2048 ? body.left(2048) + QStringLiteral("…") : body);
  return {kind, summary, details};
}

// Details prefer the full text form and fall back to the message. Each type picks its own summary
// source, and all but a timeout and a recognised HTTP status go through the sanitizer.
ErrorDescription describeError(const ErrorFacts& e) {
  const QString details = e.textForm.isEmpty() ? e.message : e.textForm;
  switch (e.type) {
    case ErrorFacts::Type::timeout: return {ErrorKind::timeout, timeoutSummary(e.timeoutMs), details};
    case ErrorFacts::Type::socket: {
      QStringList parts;
      if (!e.message.isEmpty()) parts << e.message;
      if (!e.osErrorMessage.isEmpty()) parts << QLatin1Char('(') + e.osErrorMessage + QLatin1Char(')');
      const QString text = parts.isEmpty() ? QStringLiteral("socket error") : parts.join(QLatin1Char(' '));
      return {ErrorKind::offline, sanitizeErrorDetail(text), details};
    }
    case ErrorFacts::Type::tls:
      return {ErrorKind::serverUnavailable, sanitizeErrorDetail(QStringLiteral("TLS: ") + e.message), details};
    case ErrorFacts::Type::http: {
      static const QRegularExpression status(QStringLiteral("\\bHTTP (\\d{3})\\b"));
      const auto m = status.match(e.message);
      // Only the status is passed on, so the rest of the message is left out. Without a
      // three-digit status after "HTTP" the failure counts as offline.
      if (m.hasMatch()) return describeHttpResponse(m.captured(1).toInt());
      return {ErrorKind::offline, sanitizeErrorDetail(e.message), details};
    }
    case ErrorFacts::Type::clientException:
      return {ErrorKind::offline, sanitizeErrorDetail(stripTypePrefix(details)), details};
    case ErrorFacts::Type::format:
      return {ErrorKind::unknown, sanitizeErrorDetail(e.message.isEmpty() ? details : e.message), details};
    case ErrorFacts::Type::other: break;
  }
  return {ErrorKind::unknown, sanitizeErrorDetail(details), details};
}

// Rethrowing is how the type behind the pointer is found. Handlers are tried in order, so
// DescribableError has to stay ahead of std::exception. A null pointer throws nothing and, like a
// foreign type, ends at "unknown error".
ErrorDescription describeError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const DescribableError& d) {
    return describeError(d.errorFacts());
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return describeError(ErrorFacts{ErrorFacts::Type::other, text, text, std::nullopt, QString()});
  } catch (...) {
  }
  return describeError(ErrorFacts{ErrorFacts::Type::other, QString(), QStringLiteral("unknown error"), std::nullopt, QString()});
}

// The pointer must not be null, as std::rethrow_exception requires.
QString exceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace kit
