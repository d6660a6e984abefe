// Runs of pasted text written as markdown: markers that hug the words, links,
// and the blocks they make.
#include <QSet>
#include <QStringList>
#include <algorithm>

#include "html_paste.h"

namespace kit::html_paste {

namespace {

// A marker now open in writeMarked. The closer is kept with it because the form is chosen from the
// text around the opener and must match at the end.
struct Open {
  int mark;
  QString opener;
  QString closer;
};

bool startsWithSpace(const QString& s) { return !s.isEmpty() && s.front().isSpace(); }
bool endsWithSpace(const QString& s) { return !s.isEmpty() && s.back().isSpace(); }

// Joins a surrogate pair, so a letter outside the basic plane still counts as a word character.
// Empty text gives 0, which isWordChar refuses.
char32_t lastCodePoint(const QString& s) {
  if (s.isEmpty()) return 0;
  const QChar last = s.back();
  if (last.isLowSurrogate() && s.size() >= 2 && s.at(s.size() - 2).isHighSurrogate())
    return QChar::surrogateToUcs4(s.at(s.size() - 2), last);
  return last.unicode();
}
char32_t firstCodePoint(const QString& s) {
  if (s.isEmpty()) return 0;
  if (s.front().isHighSurrogate() && s.size() >= 2 && s.at(1).isLowSurrogate())
    return QChar::surrogateToUcs4(s.front(), s.at(1));
  return s.front().unicode();
}
bool isWordChar(char32_t c) { return c != 0 && QChar::isLetterOrNumber(c); }

// ---- inline text -----------------------------------------------------------

// Runs sharing marks and link are joined; a stretch of blank runs is one plain
// space, which takes the marks of equal neighbours.
std::vector<Run> cleanLine(std::vector<Run> line) {
  std::vector<Run> spaced;
  for (Run& run : line) {
    if (isBlank(run.text)) {
      Run space{QStringLiteral(" "), 0, std::nullopt};
      if (!spaced.empty() && isBlank(spaced.back().text)) spaced.back() = space;
      else spaced.push_back(space);
    } else {
      spaced.push_back(std::move(run));
    }
  }
  // The first and last runs have no neighbour on one side and stay as they are. Without this step
  // a plain space between two runs of one link would split it into two links in writeLine.
  for (size_t i = 1; i + 1 < spaced.size(); ++i) {
    if (isBlank(spaced[i].text) && spaced[i - 1].marks == spaced[i + 1].marks && spaced[i - 1].link == spaced[i + 1].link) {
      spaced[i].marks = spaced[i - 1].marks;
      spaced[i].link = spaced[i - 1].link;
    }
  }
  std::vector<Run> joined;
  for (Run& run : spaced) {
    if (!joined.empty() && joined.back().marks == run.marks && joined.back().link == run.link) joined.back().text += run.text;
    else joined.push_back(std::move(run));
  }
  return joined;
}

// Spaces at the edges are reported as flags and not written, so writeLine can put them outside the
// link brackets.
struct Marked {
  QString text;
  bool leadingSpace = false;
  bool trailingSpace = false;
};

// Skips the italic runs from `from` on and tells whether a word character touches their end:
// italic "foo" before plain "bar" gives true, before " bar" false.
bool wordFollows(const std::vector<Run>& group, size_t from) {
  size_t j = from;
  while (j < group.size() && (group[j].marks & kItalic)) ++j;
  if (j >= group.size() || j == 0) return false;
  if (endsWithSpace(group[j - 1].text)) return false;
  return isWordChar(firstCodePoint(group[j].text));
}

Open opener(int mark, const QString& text, const QString& written, const std::vector<Run>& group, size_t at) {
  switch (mark) {
    case kBold: return {mark, QStringLiteral("**"), QStringLiteral("**")};
    case kStrike: return {mark, QStringLiteral("~~"), QStringLiteral("~~")};
    case kUnderline: return {mark, QStringLiteral("++"), QStringLiteral("++")};
    case kCode:
      // A single backtick in the text would end a one-backtick span early, so "a`b" is written as
      // "`` a`b ``".
      if (text.contains(u'`')) return {mark, QStringLiteral("`` "), QStringLiteral(" ``")};
      return {mark, QStringLiteral("`"), QStringLiteral("`")};
    default: {
      // Markdown does not take "_" as emphasis inside a word, so "un" followed by italic "happy"
      // becomes "un*happy*", while italics standing alone get "_".
      const bool afterNonWord = written.isEmpty() || !isWordChar(lastCodePoint(written));
      if (afterNonWord && !wordFollows(group, at)) return {mark, QStringLiteral("_"), QStringLiteral("_")};
      return {mark, QStringLiteral("*"), QStringLiteral("*")};
    }
  }
}

// A group of runs with their markers, which hug the words: spaces stay outside.
Marked writeMarked(const std::vector<Run>& group) {
  Marked out;
  // A space seen but not yet written. It waits until the next run has closed the markers it does
  // not share.
  bool pending = false;
  std::vector<Open> open;
  for (size_t i = 0; i < group.size(); ++i) {
    const Run& run = group[i];
    const QString text = run.text.trimmed();
    if (text.isEmpty()) {
      if (!out.text.isEmpty()) pending = true;
      else out.leadingSpace = true;
      continue;
    }
    // Markers must nest, so only the leading part of the stack that the run shares stays open.
    // With bold and italic open, a run that is only italic closes both and opens italic again.
    size_t keep = 0;
    while (keep < open.size() && (run.marks & open[keep].mark)) ++keep;
    int openMarks = 0;
    for (const Open& o : open) openMarks |= o.mark;
    // Markers inside a code span would show as plain characters, so a run that adds a mark closes
    // the span first: code "a" followed by bold code "b" gives "`a`**`b`**".
    if (keep > 0 && open[keep - 1].mark == kCode && (run.marks & ~openMarks)) --keep;
    while (open.size() > keep) {
      out.text += open.back().closer;
      open.pop_back();
    }
    // Comes after the closers and before the openers: bold "one " followed by plain "two" gives
    // "**one** two".
    if (pending || startsWithSpace(run.text)) {
      if (!out.text.isEmpty()) out.text += u' ';
      else out.leadingSpace = true;
    }
    // Code comes last in kMarkOrder, so it is always the innermost marker; the check on the top of
    // the stack above relies on that.
    for (int mark : kMarkOrder) {
      if (!(run.marks & mark)) continue;
      if (std::any_of(open.begin(), open.end(), [mark](const Open& o) { return o.mark == mark; })) continue;
      Open o = opener(mark, text, out.text, group, i);
      out.text += o.opener;
      open.push_back(std::move(o));
    }
    out.text += text;
    pending = endsWithSpace(run.text);
  }
  while (!open.empty()) {
    out.text += open.back().closer;
    open.pop_back();
  }
  out.trailingSpace = pending;
  return out;
}

// The form in which a link's text and target are compared: case, scheme and one final slash do not
// count.
QString bare(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^(?:https?://|ftp://|mailto:|tel:)"));
  QString s = text.trimmed().toLower();
  s.remove(scheme);
  if (s.endsWith(u'/')) s.chop(1);
  return s;
}

QString linkForm(const std::vector<Run>& group, const QString& written, const QString& target) {
  QString raw;
  for (const Run& r : group) raw += r.text;
  // Text that only repeats the target needs no brackets and is written as it is.
  if (bare(raw) == bare(target)) return written;
  QString encoded = target;
  // A space or a parenthesis could end the target early: "a (b)" becomes "a%20%28b%29".
  encoded.replace(u' ', QLatin1String("%20")).replace(u'(', QLatin1String("%28")).replace(u')', QLatin1String("%29"));
  return u'[' + written + QStringLiteral("](") + encoded + u')';
}

QString writeLine(const std::vector<Run>& runs) {
  QString line;
  bool pending = false;
  size_t i = 0;
  while (i < runs.size()) {
    size_t j = i + 1;
    while (j < runs.size() && runs[j].link == runs[i].link) ++j;
    const std::vector<Run> group(runs.begin() + qsizetype(i), runs.begin() + qsizetype(j));
    const Marked m = writeMarked(group);
    // A blank group writes nothing, but the next group gets a space before it.
    if (m.text.isEmpty()) {
      pending = true;
    } else {
      // One space at most between groups, even when both sides ask for it, and none at the start
      // of the line. A space still pending at the end is dropped.
      if ((pending || m.leadingSpace) && !line.isEmpty()) line += u' ';
      line += group.front().link ? linkForm(group, m.text, *group.front().link) : m.text;
      pending = m.trailingSpace;
    }
    i = j;
  }
  return line;
}

QString prefixLines(const QString& text, const QString& prefix) {
  QStringList lines = text.split(u'\n');
  for (QString& l : lines) {
    if (!l.isEmpty()) l.prepend(prefix);
  }
  return lines.join(u'\n');
}

}  // namespace

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

Inline buildInline(const std::vector<Run>& runs) {
  // Starts with one line so that lines.back() is valid from the first piece on.
  std::vector<std::vector<Run>> lines(1);
  for (const Run& run : runs) {
    const QStringList pieces = run.text.split(u'\n');
    for (qsizetype p = 0; p < pieces.size(); ++p) {
      if (p > 0) lines.emplace_back();
      if (!pieces[p].isEmpty()) lines.back().push_back({pieces[p], run.marks, run.link});
    }
  }
  Inline result;
  QSet<int> markSets;
  QStringList written;
  for (std::vector<Run>& line : lines) {
    line = cleanLine(std::move(line));
    for (const Run& r : line) {
      // Blank runs do not count, so a plain space beside bold words does not make the block mixed.
      if (isBlank(r.text)) continue;
      result.marks |= r.marks;
      markSets.insert(r.marks);
      if (r.link) result.hasLink = true;
    }
    written.append(writeLine(line));
  }
  // Counts distinct combinations: a bold run and a bold italic run give two entries, so mixed is
  // true and marks holds both bits.
  result.mixed = markSets.size() > 1;
  // Empty lines at both ends are dropped. If all are empty, first meets last and the text is
  // empty.
  qsizetype first = 0;
  qsizetype last = written.size();
  while (first < last && written[first].isEmpty()) ++first;
  while (last > first && written[last - 1].isEmpty()) --last;
  static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
  result.text = written.mid(first, last - first).join(u'\n');
  result.text.replace(manyBreaks, QStringLiteral("\n\n"));
  return result;
}

// ---- blocks ----------------------------------------------------------------

QString spaces(int n) { return QString(qMax(0, n), u' '); }

QString blockText(const Block& b) {
  switch (b.kind) {
    case Kind::paragraph: return b.indent > 0 ? prefixLines(b.text, spaces(b.indent)) : b.text;
    case Kind::heading: return QString(b.level, u'#') + u' ' + b.text;
    case Kind::item: {
      const qsizetype nl = b.text.indexOf(u'\n');
      // Nothing is added between marker and text, so the marker must bring its own space.
      QString out = spaces(b.indent) + b.marker + b.text.left(nl < 0 ? b.text.size() : nl);
      // Further lines align under the item's text: indent 2 with the marker "10. " gives 6 spaces.
      // Empty lines stay empty.
      if (nl >= 0) out += u'\n' + prefixLines(b.text.mid(nl + 1), spaces(b.indent + int(b.marker.size())));
      return out;
    }
    case Kind::quote: {
      QStringList lines = b.text.split(u'\n');
      // An empty line still gets ">", otherwise it would end the quote.
      for (QString& l : lines) l = l.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + l;
      return lines.join(u'\n');
    }
    case Kind::code: {
      // A line of three backticks in the text would close a fence of three, so the fence grows to
      // four.
      const QString fence = b.text.contains(QLatin1String("```")) ? QStringLiteral("````") : QStringLiteral("```");
      return fence + u'\n' + b.text + u'\n' + fence;
    }
    case Kind::table: return b.text;
    case Kind::rule: return QStringLiteral("---");
  }
  return b.text;
}

// An indent above 0 is also what makes blockText prefix a paragraph, so the two tests must stay
// alike.
bool listy(const Block& b) { return b.kind == Kind::item || (b.kind == Kind::paragraph && b.indent > 0); }

}  // namespace kit::html_paste
