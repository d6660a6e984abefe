#pragma once
// Mention tokens ("@" + a 22-character user id) and bare user ids in message
// text: their patterns, a walk over the pieces of a text, and the plain form
// in which tokens read as "@" + the user's name.

#include <QRegularExpression>
#include <QString>
#include <functional>

namespace app {

struct MentionMatch {
  qsizetype start = 0;
  qsizetype end = 0;
  QString userId;
};

using UserNameResolver = std::function<QString(const QString& userId)>;

struct MentionParser {
  // "@" and exactly 22 id characters; the id is capture 1.
  static const QRegularExpression& pattern();
  // 22 id characters not after "@" or an id character, not before an id character.
  static const QRegularExpression& barePattern();

  static void walk(const QString& text, const std::function<void(const MentionMatch&)>& onMention,
                   const std::function<void(const QString&)>& onText);
  static void walkBare(const QString& text, const std::function<void(const MentionMatch&)>& onMention,
                       const std::function<void(const QString&)>& onText);

  // Tokens become "@" + the resolver's trimmed name, or "@" + the id when it has none.
  static QString renderPlain(const QString& text, const UserNameResolver& resolver);
};

}  // namespace app
