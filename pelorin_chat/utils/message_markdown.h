#pragma once
// The application's message markdown: the message document (the dialect with
// auto-links and mention tokens kept whole) that bubbles and plain lines read;
// the plain form that one-line views (chat list, banners, chips, search) show,
// with mention tokens, card links and bare user ids named by the caller's
// resolvers; and the small tests on a message text that screens use.

#include <QRegularExpression>
#include <QString>
#include <optional>
#include <vector>

#include "app_ui_kit/markdown/markdown_document.h"
#include "utils/mention_parser.h"

namespace app {

class MessageMarkdown {
 public:
  struct StripResolvers {
    UserNameResolver resolveCardLinkName;
    UserNameResolver resolveMentionName;
  };

  // The node list of a text under the message document; an empty text gives
  // an empty list, a failure inside the parser gives none.
  static std::optional<std::vector<kit::markdown::Node>> parse(const QString& text);

  // The text without markdown: block ends read as one space, runs of spaces
  // and tabs as one, line feeds inside a paragraph or code block kept.
  static QString strip(const QString& text, const StripResolvers& resolvers = {});
  static QString renderCardLinksPlain(const QString& text, const UserNameResolver& resolver);
  static QString renderBareUserIdsPlain(const QString& text, const UserNameResolver& resolver);

  static bool containsList(const QString& text);
  static bool containsTable(const QString& text);
  static bool isTableSeparatorLine(const QString& line);
  static bool looksLikeLink(const QString& text);

  // The message document's address candidates: the kit's alternatives and
  // bare domains on the known top-level names, case-insensitive.
  static const QRegularExpression& autoLinkPattern();
  // The user id of a card link (an address whose target reads as a calling
  // card), or none.
  static std::optional<QString> cardLinkUserId(const QString& address);

  // Undoes the escapes of "<", ">", '"', "'" and "&".
  static QString unescapeHtml(const QString& text);
  // Cuts ".,;:!?)]}>" off the end of a found address; the address is empty
  // when nothing else is left.
  static void splitTrailingPunctuation(const QString& found, QString* address, QString* tail);
};

}  // namespace app
