/*
 * Turns message texts into rich paragraphs for bubbles. Each builder makes a span tree that starts
 * from the bubble's text colour and size, moves it into a RichParagraph and lays that out at the
 * given width before returning it. A null result means the form does not apply, because the text
 * is plain or there is no pill for the missed call's user. The decrypted body is never null, since
 * its lock mark has to be drawn even before plain text.
 */
#include "ui/chat_detail_screen/bubbles/bubble_rich_body.h"

#include "models/message_meta.h"
#include "ui/chat_detail_screen/bubbles/bubble_secret_look.h"
#include "utils/mention_parser.h"
#include "utils/message_markdown.h"

namespace app {

namespace {
const QColor kLinkColor(0x32, 0x6A, 0xFB);

// True when every piece under the root is text in the root's style.
bool onlyPlainText(const kit::TextSpan& span, const kit::SpanStyle& rootStyle) {
  // A child may repeat parts of the root's style; it counts as different only if merging its style
  // over the root's changes something. The first box, link or differing piece ends the walk.
  for (const kit::TextSpan& c : span.children) {
    if (c.box || c.link || !(rootStyle.merge(c.style) == rootStyle) || !onlyPlainText(c, rootStyle)) return false;
  }
  return true;
}
}  // namespace

namespace {
// The body span of a text: its markdown in the bubble's colours.
kit::TextSpan bodySpanOf(const QString& text, const QFont& bodyFont, const QColor& textColor, bool dark,
                         const UserPillState* pills) {
  kit::SpanStyle base;
  base.color = textColor;
  // A font sized in points reports a pixel size of -1; the span then keeps its own default size.
  if (bodyFont.pixelSize() > 0) base.fontSize = bodyFont.pixelSize();
  // Code is tinted with the text colour at 10 % opacity, so the tint follows the bubble's scheme.
  QColor codeBackground = textColor;
  codeBackground.setAlphaF(0.1f);
  const MessageQuoteChrome quote = MessageMarkdown::quoteChromeForBubble(dark, textColor);
  const MessageSpanCallbacks callbacks = messageTextCallbacks(kLinkColor, pills);
  return MessageMarkdown::toTextSpan(text, base, codeBackground, textColor, kLinkColor, quote.bar, quote.fill, quote.text,
                                     callbacks);
}
}  // namespace

std::shared_ptr<kit::RichParagraph> richBubbleBody(const QString& text, const QFont& bodyFont,
                                                   const QColor& textColor, bool dark, qreal width,
                                                   const UserPillState* pills) {
  kit::TextSpan root = bodySpanOf(text, bodyFont, textColor, dark, pills);
  // Both tests are needed: parsing can leave the styles alone and still change the characters, and
  // the bubble's own layout would then show the raw text.
  if (onlyPlainText(root, root.style) && root.plainText() == text) return nullptr;
  // Emoji come from the system's font fallback: a body font the system lacks
  // would otherwise take spaces and digits from an emoji font listed after it.
  QFont font = bodyFont;
  auto paragraph = std::make_shared<kit::RichParagraph>(std::move(root), font);
  paragraph->layOut(width);
  return paragraph;
}

std::shared_ptr<kit::RichParagraph> decryptedBubbleBody(const QString& plaintext, const QFont& bodyFont,
                                                        const QColor& textColor, bool dark, qreal width,
                                                        const UserPillState* pills) {
  kit::TextSpan body = bodySpanOf(plaintext, bodyFont, textColor, dark, pills);
  // The lock box has to come before the text, so both become children of a new root, which takes
  // over the body's style.
  kit::TextSpan root;
  root.style = body.style;
  root.children.push_back(kit::TextSpan::ofBox(hvLockMarkBox(textColor)));
  root.children.push_back(std::move(body));
  auto paragraph = std::make_shared<kit::RichParagraph>(std::move(root), bodyFont);
  paragraph->layOut(width);
  return paragraph;
}

bool isMissedCallQuote(const std::optional<QString>& meta) {
  const std::optional<SystemMessageMeta> system = SystemMessageMeta::tryParse(meta);
  return system && system->isMissedCallQuote() && system->userId;
}

std::shared_ptr<kit::RichParagraph> missedCallQuoteBody(const std::optional<QString>& meta, const QString& missedCall,
                                                        const QFont& bodyFont, const QColor& textColor, qreal width,
                                                        const UserPillState* pills) {
  if (!pills || !isMissedCallQuote(meta)) return nullptr;
  // Reading the user id without a test relies on isMissedCallQuote, which is true only for a meta
  // that has one.
  std::optional<kit::TextSpan> pill = buildInternalUserInlineSpan(*SystemMessageMeta::tryParse(meta)->userId, *pills);
  if (!pill) return nullptr;
  kit::SpanStyle base;
  base.color = textColor;
  if (bodyFont.pixelSize() > 0) base.fontSize = bodyFont.pixelSize();
  kit::TextSpan root = kit::TextSpan::ofText(missedCall + QStringLiteral(" - "), base);
  root.children.push_back(std::move(*pill));
  auto paragraph = std::make_shared<kit::RichParagraph>(std::move(root), bodyFont);
  paragraph->layOut(width);
  return paragraph;
}

bool mayNameUsers(const QString& text) {
  // A deliberately wide test: the @ of a mail address is enough, and a needless yes only costs a
  // rebuild.
  if (text.contains(u'@') || text.contains(QStringLiteral("user-id"), Qt::CaseInsensitive)) return true;
  // The length test spares short texts the pattern match; 22 must not exceed the shortest text the
  // pattern can match.
  return text.size() >= 22 && MentionParser::barePattern().match(text).hasMatch();
}

}  // namespace app
