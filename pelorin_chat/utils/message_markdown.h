#pragma once
// Message markdown as plain text: the flattened form that one-line views
// (chat list, banners, chips, search) show, with mention tokens, card links
// and bare user ids named by the caller's resolvers; and the small tests on a
// message text (list, table, link target) that screens use.

#include <QString>

#include "utils/mention_parser.h"

namespace app {

class MessageMarkdown {
 public:
  struct StripResolvers {
    UserNameResolver resolveCardLinkName;
    UserNameResolver resolveMentionName;
  };

  // The text without markdown: block ends read as one space, runs of spaces
  // and tabs as one, line feeds inside a paragraph or code block kept.
  static QString strip(const QString& text, const StripResolvers& resolvers = {});
  static QString renderCardLinksPlain(const QString& text, const UserNameResolver& resolver);
  static QString renderBareUserIdsPlain(const QString& text, const UserNameResolver& resolver);

  static bool containsList(const QString& text);
  static bool containsTable(const QString& text);
  static bool isTableSeparatorLine(const QString& line);
  static bool looksLikeLink(const QString& text);

  // Undoes the escapes of "<", ">", '"', "'" and "&".
  static QString unescapeHtml(const QString& text);
  // Cuts ".,;:!?)]}>" off the end of a found address; the address is empty
  // when nothing else is left.
  static void splitTrailingPunctuation(const QString& found, QString* address, QString* tail);
};

}  // namespace app
