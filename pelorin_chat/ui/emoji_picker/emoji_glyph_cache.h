#pragma once
// Rendered emoji glyphs shared by every picker grid of the process. Drawing a
// colour glyph the first time decodes its bitmap, which is slow; the glyphs
// are kept as QImages so that a worker can render the picker's first screen
// ahead of time (after the emoji data loads at start-up) and the grid only
// copies them.

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>

#include "data/emoji/emoji_dataset.h"
#include "data/emoji/emoji_preferences.h"

namespace app::emoji_glyphs {

// The square side of a rendered glyph in device-independent pixels.
int side(qreal textScale);
// Draws one glyph; safe on any thread.
QImage render(const QString& text, qreal textScale, qreal devicePixelRatio);
// The cached glyph, rendered now (and kept) when it is not cached yet.
QImage obtain(const QString& text, qreal textScale, qreal devicePixelRatio);
bool contains(const QString& text, qreal textScale, qreal devicePixelRatio);
void clear();

// Renders the texts that are not cached yet on a thread of its own; the
// future finishes (on the application's thread) once they are all in the
// cache and the thread has ended.
QFuture<void> prerender(QStringList texts, qreal textScale, qreal devicePixelRatio);

// What the picker shows first: the recent entries as stored, then the first
// `firstCategoryCount` emoji of the first category with the tone applied.
QStringList firstScreen(const EmojiDataset& dataset, const QStringList& recent, SkinTone tone,
                        int firstCategoryCount = 14 * 24);

// Loads the recent list and the tone, then renders the first screen on a
// worker at the application's pixel ratio; returns once the worker started.
// Nothing happens before the dataset is loaded.
QCoro::Task<> prerenderFirstScreen(EmojiDataset& dataset, RecentEmojisService& recent, SkinToneService& tones,
                                   qreal textScale = 1);

}  // namespace app::emoji_glyphs
