#pragma once
// Whether a message text is shown as large emoji without a bubble: one to
// three emoji grapheme clusters (by ICU's extended grapheme breaks) with only
// white space between them. The emoji test is a fixed list of code point
// blocks, so keycaps, ©, ® and ‼ stay ordinary text.

#include <QPair>
#include <QString>
#include <QVector>

namespace app {

bool isJumboEmojiText(const QString& text);

// True when the cluster holds at least one emoji code point and nothing but
// emoji code points, variation selector 16, zero-width joiners and tag
// characters.
bool isEmojiGrapheme(const QString& cluster);

// The (start, end) of each extended grapheme cluster of the text, by ICU.
QVector<QPair<int, int>> graphemeClusterBounds(const QString& text);

}  // namespace app
