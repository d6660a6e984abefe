/*
 * Cuts a text into matches and the pieces between them, and hands both to callbacks in text order.
 * Both public walks share one loop, since each pattern holds the id in capture 1; the plain form
 * is built on the token walk.
 */
#include "utils/mention_parser.h"

namespace app {

const QRegularExpression& MentionParser::pattern() {
  static const QRegularExpression re(QStringLiteral("@([A-Za-z0-9_-]{22})"));
  return re;
}

const QRegularExpression& MentionParser::barePattern() {
  // The look-arounds reject a longer run outright: 23 id characters in a row give no match,
  // whereas the token pattern takes the first 22 after "@" and leaves the rest as text.
  static const QRegularExpression re(QStringLiteral("(?<![@A-Za-z0-9_-])([A-Za-z0-9_-]{22})(?![A-Za-z0-9_-])"));
  return re;
}

namespace {
void walkWith(const QRegularExpression& re, const QString& text, const std::function<void(const MentionMatch&)>& onMention,
              const std::function<void(const QString&)>& onText) {
  if (text.isEmpty()) return;
  qsizetype from = 0;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Empty pieces are not reported, so two matches side by side give two onMention calls and no
    // onText between.
    if (m.capturedStart() > from && onText) onText(text.mid(from, m.capturedStart() - from));
    if (onMention) onMention(MentionMatch{m.capturedStart(), m.capturedEnd(), m.captured(1)});
    from = m.capturedEnd();
  }
  if (from < text.size() && onText) onText(text.mid(from));
}
}  // namespace

void MentionParser::walk(const QString& text, const std::function<void(const MentionMatch&)>& onMention,
                         const std::function<void(const QString&)>& onText) {
  walkWith(pattern(), text, onMention, onText);
}

void MentionParser::walkBare(const QString& text, const std::function<void(const MentionMatch&)>& onMention,
                             const std::function<void(const QString&)>& onText) {
  walkWith(barePattern(), text, onMention, onText);
}

QString MentionParser::renderPlain(const QString& text, const UserNameResolver& resolver) {
  if (text.isEmpty()) return text;
  QString out;
  out.reserve(text.size());
  walk(
      text,
      [&](const MentionMatch& m) {
        const QString name = resolver ? resolver(m.userId).trimmed() : QString();
        out += QLatin1Char('@') + (name.isEmpty() ? m.userId : name);
      },
      [&](const QString& piece) { out += piece; });
  return out;
}

}  // namespace app
