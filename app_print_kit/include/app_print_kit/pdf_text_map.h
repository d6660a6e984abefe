#pragma once
// The text layer of a written PDF. Qt's PDF writer gives each glyph the
// character its font maps to it, so a shaped glyph reads back as a
// presentation form ("ﬁ", Arabic initial and final forms, lam-alef) and a
// copied or searched word is not found. After the writer, each font's
// ToUnicode map gives such a glyph its original letters instead. Runs with the
// builder on a worker thread.

#include <QByteArray>
#include <QString>
#include <optional>

namespace print {

// The letters one glyph stands for, given the text its font maps to it:
// compatibility and presentation forms (U+FB00–U+FDFF, U+FE70–U+FEFF) spelled
// out as their compatibility decomposition, without the space an isolated
// Arabic mark form carries. A Hebrew or Arabic form of several letters or
// marks (a lam-alef) gives them in the order they stand on the page, right to
// left read from the left, as text extractors join a right-to-left word's
// glyphs (pdftotext reverses the word, the letters of a glyph included).
QString glyphLetters(const QString& mapped);

// A ToUnicode CMap with every destination passed through `glyphLetters`;
// none when nothing changes. Reads bfchar and bfrange sections (both range
// forms); any other text is kept as it stands.
std::optional<QByteArray> withGlyphLetters(const QByteArray& cmap);

// The PDF with every font's ToUnicode map passed through `withGlyphLetters`;
// the bytes unchanged when no map changes. Throws PdfBuildError when the
// file cannot be read or written.
QByteArray withOriginalTextMaps(const QByteArray& pdf);

}  // namespace print
