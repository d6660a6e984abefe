#pragma once
// The application's message markdown: the message document (the dialect with
// auto-links and mention tokens kept whole) that bubbles and plain lines read;
// the plain form that one-line views (chat list, banners, chips, search) show,
// with mention tokens, card links and bare user ids named by the caller's
// resolvers; and the small tests on a message text that screens use.

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <vector>

#include "app_ui_kit/markdown/markdown_document.h"
#include "app_ui_kit/rich_text/text_span.h"
#include "utils/mention_parser.h"

namespace app {

// The three quote colours of a bubble.
struct MessageQuoteChrome {
  QColor text;
  QColor bar;
  QColor fill;
};

// Span builders give none when they cannot draw that user.
using UserSpanBuilder = std::function<std::optional<kit::TextSpan>(const QString& userId, const kit::SpanStyle& style)>;
struct MessageSpanCallbacks {
  UserSpanBuilder cardLinkSpanBuilder;  // card links and bare user ids
  UserSpanBuilder mentionSpanBuilder;   // mention tokens
  // A tap on a link or phone number; it gets the shown text with the target,
  // so that a guard can tell a hand-written link whose text is not its target.
  std::function<void(const kit::SpanLink& link)> onLinkTap;
};

class MessageMarkdown {
 public:
  // One message text as a span tree for a rich paragraph: formatting,
  // headings, lists, quotes, code, tables, rules, links, phone numbers,
  // mention tokens and card links. A text the parser rejects is shown as
  // written with the base style.
  static kit::TextSpan toTextSpan(const QString& text, const kit::SpanStyle& baseStyle, const QColor& codeBackground,
                                  const QColor& codeText, const QColor& linkColor, const QColor& quoteBarColor,
                                  const QColor& quoteFillColor, const QColor& quoteTextColor,
                                  const MessageSpanCallbacks& callbacks = {});
  static MessageQuoteChrome quoteChromeForBubble(bool dark, const QColor& textColor);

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
  // Whether an address of autoLinkPattern() may start in the text: a cheap
  // test (the parser's at each position), false only where the pattern finds
  // none.
  static bool mayHoldAddress(QStringView text);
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
