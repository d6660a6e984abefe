/*
 * Rewrites the ToUnicode maps of a finished PDF so that ligatures and Arabic or Hebrew
 * presentation forms map to their plain letters. withOriginalTextMaps walks the PDF objects and
 * passes each distinct map stream to withGlyphLetters. That function splits the CMap into tokens,
 * collects edits for the destination strings and splices them into a copy of the text.
 * glyphLetters decides the spelling for both the bfchar and the bfrange path. Where nothing
 * differs, no edit is made, and a PDF without edits is returned as it came.
 */
#include "app_print_kit/pdf_text_map.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <set>
#include <vector>

#include "app_print_kit/pdf_layout.h"

namespace print {
namespace {

// The first range runs from the Latin ligatures through the Hebrew and first Arabic presentation
// forms, the second holds the remaining Arabic ones.
bool isSpelledOutForm(char32_t c) { return (c >= 0xFB00 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF); }

// The text of a CMap hex string, read as UTF-16BE; none when it is not one.
std::optional<QString> utf16FromHex(QByteArrayView hex) {
  const QByteArray bytes = QByteArray::fromHex(hex.toByteArray());
  // fromHex skips characters that are not hex digits, so the length comparison is what rejects odd
  // digit counts and inner spaces: "0066 0069" gives 4 bytes, but 9 characters are not 8.
  if (bytes.isEmpty() || bytes.size() % 2 != 0 || bytes.size() * 2 != hex.size()) return std::nullopt;
  QString text;
  for (qsizetype i = 0; i < bytes.size(); i += 2)
    text.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
  return text;
}

QByteArray hexOfUtf16(const QString& text) {
  QByteArray hex = "<";
  // Each UTF-16 unit takes four digits, so "fi" becomes <00660069> and a surrogate pair takes
  // eight.
  for (const QChar c : text) hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
  return hex + '>';
}

// One token of a bfchar or bfrange section, with its place in the CMap.
struct CMapToken {
  // Half-open byte offsets that include the angle brackets of a hex string. The text is a view
  // into the CMap, so the CMap has to outlive its tokens.
  qsizetype begin = 0, end = 0;
  QByteArrayView text;  // a hex string without its brackets, "[", "]" or a word
  bool hex = false;
};

bool isCMapDelimiter(char c) { return c == '<' || c == '>' || c == '[' || c == ']' || c == '/' || c == '(' || c == ')'; }
bool isCMapSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

std::vector<CMapToken> cmapTokens(const QByteArray& cmap) {
  std::vector<CMapToken> tokens;
  const qsizetype n = cmap.size();
  for (qsizetype i = 0; i < n;) {
    const char c = cmap[i];
    if (isCMapSpace(c)) {
      ++i;
    } else if (c == '<' && i + 1 < n && cmap[i + 1] != '<') {
      const qsizetype close = cmap.indexOf('>', i);
      // An unclosed hex string ends the scan; the tokens found before it are kept.
      if (close < 0) break;
      tokens.push_back({i, close + 1, QByteArrayView(cmap).sliced(i + 1, close - i - 1), true});
      i = close + 1;
    } else if (c == '[' || c == ']') {
      tokens.push_back({i, i + 1, QByteArrayView(cmap).sliced(i, 1), false});
      ++i;
    } else {
      // Starting one past i takes at least one character, so a lone delimiter still moves the scan
      // forward.
      qsizetype j = i + 1;
      while (j < n && !isCMapSpace(cmap[j]) && !isCMapDelimiter(cmap[j])) ++j;
      tokens.push_back({i, j, QByteArrayView(cmap).sliced(i, j - i), false});
      i = j;
    }
  }
  return tokens;
}

struct CMapEdit {
  qsizetype begin = 0, end = 0;
  QByteArray text;
};

// Replaces a destination string when its letters differ from it.
void respell(const CMapToken& token, std::vector<CMapEdit>& edits) {
  const std::optional<QString> mapped = utf16FromHex(token.text);
  if (!mapped) return;
  const QString letters = glyphLetters(*mapped);
  if (letters != *mapped) edits.push_back({token.begin, token.end, hexOfUtf16(letters)});
}

// `<lo> <hi> <dst>`: the codes from lo to hi map to dst with its last unit
// counted up; written out as an array when one of them changes.
void respellRange(const CMapToken& lo, const CMapToken& hi, const CMapToken& dst, std::vector<CMapEdit>& edits) {
  bool okLo = false, okHi = false;
  // Example: <0003> <0004> <FB01> covers U+FB01 and U+FB02, so the destination becomes [<00660069>
  // <0066006C> ]. An array is needed because the spelled-out strings no longer count up by one.
  const uint first = lo.text.toByteArray().toUInt(&okLo, 16);
  const uint last = hi.text.toByteArray().toUInt(&okHi, 16);
  const std::optional<QString> start = utf16FromHex(dst.text);
  // Testing the order first keeps the unsigned difference from wrapping; the limit bounds the
  // array to 65536 entries.
  if (!okLo || !okHi || !start || last < first || last - first > 0xFFFF) return;
  QByteArray array = "[";
  bool changed = false;
  for (uint k = 0; k <= last - first; ++k) {
    QString mapped = *start;
    mapped.back() = QChar(char16_t(mapped.back().unicode() + k));
    const QString letters = glyphLetters(mapped);
    changed |= letters != mapped;
    // Unchanged entries are written too, since the array needs one string for each code.
    array += hexOfUtf16(letters) + ' ';
  }
  if (changed) edits.push_back({dst.begin, dst.end, array + ']'});
}

}  // namespace

// U+FB01 gives "fi". The lam-alef form U+FEFB decomposes to lam, alef and is returned as alef,
// lam, which is left-to-right visual order.
QString glyphLetters(const QString& mapped) {
  QString letters;
  bool spelled = false, rightToLeftForm = false;
  for (const char32_t c : mapped.toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    if (!isSpelledOutForm(c)) {
      letters += one;
      continue;
    }
    QString decomposed = one.normalized(QString::NormalizationForm_KC);
    // An isolated Arabic mark form decomposes to a space and the mark.
    if (decomposed.size() > 1 && decomposed.front() == u' ') decomposed.remove(0, 1);
    letters += decomposed;
    spelled = true;
    rightToLeftForm |= c >= 0xFB1D;  // Hebrew and Arabic forms: marks alone too stand in right-to-left text
  }
  // Returning the input itself lets callers detect by comparison that no edit is needed.
  if (!spelled) return mapped;
  QList<uint> codePoints = letters.toUcs4();
  const bool leftToRight =
      std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::direction(c) == QChar::DirL; });
  if (codePoints.size() < 2 || !rightToLeftForm || leftToRight) return letters;
  // Whole code points are reversed, not UTF-16 units, so surrogate pairs stay intact.
  std::reverse(codePoints.begin(), codePoints.end());
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size());
}

std::optional<QByteArray> withGlyphLetters(const QByteArray& cmap) {
  const std::vector<CMapToken> tokens = cmapTokens(cmap);
  std::vector<CMapEdit> edits;
  enum class Section { none, bfchar, bfrange } section = Section::none;
  for (size_t i = 0; i < tokens.size();) {
    // Hex tokens yield an empty word, so they cannot be taken for an operator.
    const QByteArrayView word = tokens[i].hex ? QByteArrayView() : tokens[i].text;
    if (word == "beginbfchar") {
      section = Section::bfchar;
      ++i;
    } else if (word == "beginbfrange") {
      section = Section::bfrange;
      ++i;
    } else if (word == "endbfchar" || word == "endbfrange") {
      section = Section::none;
      ++i;
    } else if (section == Section::bfchar && i + 1 < tokens.size() && tokens[i].hex && tokens[i + 1].hex) {
      // The first string is the character code and stays; only the destination is respelled.
      respell(tokens[i + 1], edits);
      i += 2;
    } else if (section == Section::bfrange && i + 2 < tokens.size() && tokens[i].hex && tokens[i + 1].hex) {
      if (tokens[i + 2].hex) {
        respellRange(tokens[i], tokens[i + 1], tokens[i + 2], edits);
        i += 3;
      } else if (tokens[i + 2].text == "[") {
        i += 3;
        for (; i < tokens.size() && tokens[i].hex; ++i) respell(tokens[i], edits);
        if (i < tokens.size() && tokens[i].text == "]") ++i;
      } else {
        // Moves on by a single token, so a malformed entry cannot hide a following end operator.
        ++i;
      }
    } else {
      ++i;
    }
  }
  if (edits.empty()) return std::nullopt;
  QByteArray out;
  out.reserve(cmap.size() + cmap.size() / 4);
  // Tokens are consumed left to right, so the edits are ascending and do not overlap; this marks
  // the end of the input already copied.
  qsizetype at = 0;
  for (const CMapEdit& edit : edits) {
    out += QByteArrayView(cmap).sliced(at, edit.begin - at);
    out += edit.text;
    at = edit.end;
  }
  out += QByteArrayView(cmap).sliced(at);
  return out;
}

QByteArray withOriginalTextMaps(const QByteArray& pdf) {
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    // qpdf reads from this memory without copying it, so pdf has to stay alive as long as the
    // document.
    document.processMemoryFile("printed.pdf", pdf.constData(), size_t(pdf.size()));
    std::set<QPDFObjGen> seen;
    bool changed = false;
    for (QPDFObjectHandle object : document.getAllObjects()) {
      if (!object.isDictionary()) continue;
      QPDFObjectHandle map = object.getKey("/ToUnicode");
      // Fonts may share one map stream, which is then handled only once. A missing key reads as
      // null and fails the stream test.
      if (!map.isStream() || !seen.insert(map.getObjGen()).second) continue;
      const std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_generalized);
      const QByteArray cmap(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
      const std::optional<QByteArray> respelled = withGlyphLetters(cmap);
      if (!respelled) continue;
      // Null filter and parameters mark the new data as unencoded; the writer compresses it later.
      map.replaceStreamData(respelled->toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
      changed = true;
    }
    if (!changed) return pdf;
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // Page contents, pictures and fonts keep the encoding Qt gave them.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(true);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
  } catch (const std::exception& e) {
    throw PdfBuildError(std::string("cannot write the text maps: ") + e.what());
  }
}

}  // namespace print
