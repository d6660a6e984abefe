#pragma once
// The body text of a bubble as a rich paragraph, when its markdown shows
// anything beyond plain text (formatting, links, phone numbers, lists,
// quotes, code, tables, gaps between blocks); plain texts keep the bubble's
// own text layout. Links tapped in it go through the app's link guard.

#include <QColor>
#include <QFont>
#include <memory>

#include "app_ui_kit/rich_text/rich_paragraph.h"

namespace app {

// None when the text reads as plain text.
std::shared_ptr<kit::RichParagraph> richBubbleBody(const QString& text, const QFont& bodyFont,
                                                   const QColor& textColor, bool dark, qreal width,
                                                   Qt::LayoutDirection direction);

}  // namespace app
