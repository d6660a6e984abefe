#pragma once
// The body text of a bubble as a rich paragraph, when its markdown shows
// anything beyond plain text (formatting, links, phone numbers, lists,
// quotes, code, tables, gaps between blocks); plain texts keep the bubble's
// own text layout. Links tapped in it go through the app's link guard;
// mentions and card links are drawn as user pills when `pills` is given.
// Each of its blocks runs in the direction of its own text.

#include <QColor>
#include <QFont>
#include <memory>

#include "app_ui_kit/rich_text/rich_paragraph.h"
#include "ui/user_pills/user_pills.h"

namespace app {

// None when the text reads as plain text.
std::shared_ptr<kit::RichParagraph> richBubbleBody(const QString& text, const QFont& bodyFont,
                                                   const QColor& textColor, bool dark, qreal width,
                                                   const UserPillState* pills = nullptr);
// A decrypted text after the lock mark, always as a rich paragraph.
std::shared_ptr<kit::RichParagraph> decryptedBubbleBody(const QString& plaintext, const QFont& bodyFont,
                                                        const QColor& textColor, bool dark, qreal width,
                                                        const UserPillState* pills = nullptr);
// The missed-call quote of a message whose meta is a "missed-call-quote"
// with a user id: "Missed call - " and the pill of that internal user; none
// when it does not apply or the user is not known (yet).
std::shared_ptr<kit::RichParagraph> missedCallQuoteBody(const std::optional<QString>& meta, const QString& missedCall,
                                                        const QFont& bodyFont, const QColor& textColor, qreal width,
                                                        const UserPillState* pills);
bool isMissedCallQuote(const std::optional<QString>& meta);

// Whether a text may name users (mention tokens, card links, bare ids): its
// bubble is built again when user names arrive.
bool mayNameUsers(const QString& text);

}  // namespace app
