#include "utils/message_text_split.h"

#include <optional>

namespace app {

namespace {

constexpr qsizetype kCutLimit = 9980;  // room for a closing fence line

// An open code fence: the run that opened it and the line to reopen it with.
struct Fence {
  QString marker;
  QString opener;
};

// A line that starts with at most three spaces and a run of three to sixteen
// backticks or tildes; the rest of the line is its info text.
struct FenceLine {
  QChar ch;
  qsizetype run = 0;
  QStringView info;
};

std::optional<FenceLine> fenceLine(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && i < 3 && line[i] == u' ') ++i;
  if (i >= line.size() || (line[i] != u'`' && line[i] != u'~')) return std::nullopt;
  const QChar ch = line[i];
  qsizetype j = i;
  while (j < line.size() && line[j] == ch) ++j;
  const qsizetype run = j - i;
  if (run < 3 || run > 16) return std::nullopt;
  return FenceLine{ch, run, line.mid(j)};
}

bool isBlank(QStringView s) {
  for (QChar c : s) {
    if (!c.isSpace()) return false;
  }
  return true;
}

bool closes(const Fence& fence, const FenceLine& line) {
  return line.ch == fence.marker[0] && line.run >= fence.marker.size() && isBlank(line.info);
}

Fence openedBy(QStringView line, const FenceLine& f) {
  QStringView whole = line;
  while (!whole.isEmpty() && whole.back().isSpace()) whole.chop(1);
  const QString marker(f.run, f.ch);
  return Fence{marker, whole.size() <= 40 ? whole.toString() : marker};
}

struct Cut {
  qsizetype end = 0;        // the part ends here (exclusive)
  qsizetype restStart = 0;  // the rest starts here
  std::optional<Fence> fence;
};

Cut cutPoint(QStringView text, qsizetype limit) {
  const qsizetype half = limit / 2;
  std::optional<Fence> open;
  std::optional<qsizetype> blankEnd;
  std::optional<qsizetype> lineEnd;
  std::optional<Fence> lineEndFence;
  qsizetype start = 0;
  while (start <= limit && start <= text.size()) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) end = text.size();
    if (end > limit) break;  // the line that crosses the limit is no candidate
    const QStringView line = text.mid(start, end - start);
    bool opens = false;
    if (const std::optional<FenceLine> f = fenceLine(line)) {
      if (!open) {
        open = openedBy(line, *f);
        opens = true;
      } else if (closes(*open, *f)) {
        open.reset();
      }
    }
    if (end >= half) {
      if (!opens) {
        lineEnd = end;
        lineEndFence = open;
      }
      if (!open && isBlank(line)) blankEnd = end;
    }
    if (end >= text.size()) break;
    start = end + 1;
  }
  if (blankEnd) return Cut{*blankEnd, *blankEnd + 1, std::nullopt};
  if (lineEnd) return Cut{*lineEnd, *lineEnd + 1, lineEndFence};
  const qsizetype space = text.lastIndexOf(u' ', limit);
  if (space >= half) return Cut{space, space + 1, open};
  qsizetype hard = limit;
  if (text[hard - 1].isHighSurrogate()) --hard;
  return Cut{hard, hard, open};
}

// The offset after the lines of only spaces and tabs at the start of s.
qsizetype leadingBlankLines(QStringView s) {
  qsizetype at = 0;
  for (;;) {
    qsizetype i = at;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    if (i >= s.size() || s[i] != u'\n') return at;
    at = i + 1;
  }
}

QStringView trimmedRight(QStringView s) {
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  return s;
}

}  // namespace

QStringList splitMessageText(const QString& text) {
  if (text.size() <= kMessagePartLimit) return {text};
  QStringList parts;
  // The rest is a view into `text`, or into `reopened` once a fence was opened again.
  QString reopened;
  QStringView rest(text);
  while (rest.size() > kMessagePartLimit) {
    const Cut cut = cutPoint(rest, kCutLimit);
    QString part = trimmedRight(rest.left(cut.end)).toString();
    QStringView next = rest.mid(cut.restStart);
    next = next.mid(leadingBlankLines(next));
    if (cut.fence) {
      part += u'\n';
      part += cut.fence->marker;
      qsizetype lineEnd = next.indexOf(u'\n');
      const QStringView first = next.left(lineEnd < 0 ? next.size() : lineEnd);
      const std::optional<FenceLine> f = fenceLine(first);
      if (f && closes(*cut.fence, *f)) {
        next = lineEnd < 0 ? QStringView() : next.mid(lineEnd + 1);
        next = next.mid(leadingBlankLines(next));
      } else {
        QString grown = cut.fence->opener;
        grown += u'\n';
        grown += next;
        reopened = std::move(grown);
        next = QStringView(reopened);
      }
    }
    if (!part.isEmpty()) parts << part;
    rest = next;
  }
  if (!isBlank(rest)) parts << rest.toString();
  return parts;
}

}  // namespace app
