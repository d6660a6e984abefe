// Long texts cut into parts: where the cuts go, how fences cross them, and a
// property run over random texts with fences, surrogate pairs and blanks.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <vector>

#include "utils/message_text_split.h"

using app::splitMessageText;

namespace {

QString letters(qsizetype n, char c = 'a') { return QString(n, QLatin1Char(c)); }

std::vector<qsizetype> sizes(const QStringList& parts) {
  std::vector<qsizetype> out;
  for (const QString& p : parts) out.push_back(p.size());
  return out;
}

}  // namespace

TEST(SplitMessageText, ShortTextsStayWhole) {
  EXPECT_EQ(splitMessageText(QString()), QStringList{QString()});
  EXPECT_EQ(splitMessageText(QStringLiteral("  hi  ")), QStringList{QStringLiteral("  hi  ")});
  EXPECT_EQ(sizes(splitMessageText(letters(10000))), std::vector<qsizetype>{10000});
  EXPECT_EQ(sizes(splitMessageText(letters(10001))), (std::vector<qsizetype>{9980, 21}));
  EXPECT_EQ(sizes(splitMessageText(letters(25000))), (std::vector<qsizetype>{9980, 9980, 5040}));
}

TEST(SplitMessageText, PrefersABlankLineThenALineEndThenASpace) {
  // A blank line at 6,000 wins over a later line end at 9,000.
  const QString blank = letters(6000) + QStringLiteral("\n\n") + letters(2999, 'b') + u'\n' + letters(5000, 'c');
  const QStringList a = splitMessageText(blank);
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a[0], letters(6000));  // the line feed before the blank line is trimmed off
  EXPECT_TRUE(a[1].startsWith(u'b'));
  // A line end at 6,000 wins over a later space at 9,000.
  const QString line = letters(6000) + u'\n' + letters(3000, 'b') + u' ' + letters(5000, 'c');
  EXPECT_EQ(splitMessageText(line)[0], letters(6000));
  // A space at 9,000 wins over the hard cut; the space goes.
  const QString space = letters(9000) + u' ' + letters(5000, 'c');
  EXPECT_EQ(splitMessageText(space), (QStringList{letters(9000), letters(5000, 'c')}));
  // A line end before half the cut limit is not taken.
  const QString early = letters(4000) + u'\n' + letters(8000, 'c');
  EXPECT_EQ(sizes(splitMessageText(early)), (std::vector<qsizetype>{9980, 2021}));
  // Blank lines at the start of the rest go.
  const QString blanks = letters(6000) + QStringLiteral("\n \t\n\n  \nnext") + letters(5000, 'c');
  EXPECT_TRUE(splitMessageText(blanks)[1].startsWith(QStringLiteral("next")));
}

TEST(SplitMessageText, AnEmojiAcrossTheHardCutMovesWhole) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // a surrogate pair
  const QString text = letters(9979) + emoji + letters(5000);
  const QStringList parts = splitMessageText(text);
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0], letters(9979));
  EXPECT_EQ(parts[1], emoji + letters(5000));
}

TEST(SplitMessageText, AFenceAcrossTheCutIsClosedAndReopened) {
  QString code;
  for (int i = 0; i < 1500; ++i) code += QStringLiteral("line%1\n").arg(i, 4, 10, QLatin1Char('0'));
  const QString text = QStringLiteral("intro\n```python   \n") + code + QStringLiteral("```\nafter");
  const QStringList parts = splitMessageText(text);
  ASSERT_EQ(parts.size(), 2);
  EXPECT_TRUE(parts[0].startsWith(QStringLiteral("intro\n```python   \nline0000")));
  EXPECT_TRUE(parts[0].endsWith(QStringLiteral("\n```")));
  // The opener line without its trailing blanks, the language kept.
  EXPECT_TRUE(parts[1].startsWith(QStringLiteral("```python\nline")));
  EXPECT_TRUE(parts[1].endsWith(QStringLiteral("line1499\n```\nafter")));

  // When the rest begins with the closing fence, that line goes instead of a reopening.
  const QString closing = QStringLiteral("~~~~\n") + letters(9970) + QStringLiteral("\n~~~~~\n\n  \ntail") + letters(400);
  const QStringList c = splitMessageText(closing);
  ASSERT_EQ(c.size(), 2);
  EXPECT_EQ(c[0], QStringLiteral("~~~~\n") + letters(9970) + QStringLiteral("\n~~~~"));
  EXPECT_EQ(c[1], QStringLiteral("tail") + letters(400));

  // A long opener line is reopened with its marker alone.
  const QString longOpener = QStringLiteral("```") + letters(50, 'i') + u'\n' + letters(9000) + u'\n' + letters(3000);
  EXPECT_TRUE(splitMessageText(longOpener)[1].startsWith(QStringLiteral("```\n") + letters(3000)));
}

TEST(SplitMessageText, NoPartEndsRightAfterAnOpeningFence) {
  // The only line end past half the limit is the opener's: the cut is hard, inside the block.
  const QString text = letters(4985) + QStringLiteral("\n```js\n") + letters(8000, 'c');
  const QStringList parts = splitMessageText(text);
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0], text.left(9980) + QStringLiteral("\n```"));
  EXPECT_EQ(parts[1], QStringLiteral("```js\n") + text.mid(9980));
}

namespace {

// The code units of a text outside its whitespace and its fence lines, each
// with whether it stands inside a code block: what a split must keep.
struct Unit {
  QChar ch;
  bool code;
  friend bool operator==(const Unit&, const Unit&) = default;
};

struct OpenFence {
  QChar ch;
  qsizetype run = 0;
};

// A fence line of the message dialect: up to three spaces, then 3-16 backticks or tildes.
std::optional<std::pair<OpenFence, bool>> asFence(const QString& line) {
  qsizetype i = 0;
  while (i < 3 && i < line.size() && line[i] == u' ') ++i;
  if (i >= line.size() || (line[i] != u'`' && line[i] != u'~')) return std::nullopt;
  qsizetype j = i;
  while (j < line.size() && line[j] == line[i]) ++j;
  if (j - i < 3 || j - i > 16) return std::nullopt;
  return std::pair{OpenFence{line[i], j - i}, line.mid(j).trimmed().isEmpty()};
}

// Also whether a fence is still open at the end.
std::vector<Unit> contentUnits(const QString& text, bool* openAtEnd = nullptr) {
  std::vector<Unit> out;
  bool inFence = false;
  OpenFence open{};
  for (const QString& line : text.split(u'\n')) {
    if (const auto f = asFence(line)) {
      if (!inFence) {
        open = f->first;
        inFence = true;
        continue;
      }
      if (f->second && f->first.ch == open.ch && f->first.run >= open.run) {
        inFence = false;
        continue;
      }
    }
    for (QChar c : line) {
      if (!c.isSpace()) out.push_back({c, inFence});
    }
  }
  if (openAtEnd) *openAtEnd = inFence;
  return out;
}

QString randomText(QRandomGenerator& rng) {
  static const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D");
  static const char* const fences[] = {"```", "```python", "  ~~~", "~~~~ ", "````", "   ```js"};
  const qsizetype target = 10000 + rng.bounded(50000);
  QString t;
  bool inFence = false;
  QString closer;
  while (t.size() < target) {
    const int pick = rng.bounded(100);
    if (pick < 55) {
      const int n = 1 + rng.bounded(12);
      for (int i = 0; i < n; ++i) t += QChar(u'a' + rng.bounded(26));
      t += rng.bounded(6) == 0 ? u'\t' : u' ';
    } else if (pick < 62) {
      t += emoji;
    } else if (pick < 75) {
      t += u'\n';
    } else if (pick < 80) {
      t += QStringLiteral("\n  \n");
    } else if (pick < 84) {
      const char* f = fences[rng.bounded(int(std::size(fences)))];
      if (!t.isEmpty() && !t.endsWith(u'\n')) t += u'\n';
      if (inFence) {
        t += closer;
      } else {
        t += QString::fromLatin1(f);
        const QString trimmed = QString::fromLatin1(f).trimmed();
        qsizetype run = 0;
        while (run < trimmed.size() && trimmed[run] == trimmed[0]) ++run;
        closer = QString(run, trimmed[0]);
      }
      inFence = !inFence;
      t += u'\n';
    } else if (pick < 85) {
      // A run without spaces or line feeds, long enough to force hard cuts.
      t += letters(3000 + rng.bounded(9000), char('a' + rng.bounded(26)));
    } else if (pick < 86) {
      // Emoji without breaks: hard cuts fall between or inside pairs.
      for (int i = 0, n = 1500 + rng.bounded(4000); i < n; ++i) t += emoji;
    } else {
      t += QString(1 + rng.bounded(3), u' ');
    }
  }
  return t;
}

}  // namespace

TEST(SplitMessageText, RandomTextsKeepLimitsPairsFencesAndContent) {
  QRandomGenerator rng(20261227);
  for (int round = 0; round < 300; ++round) {
    const QString text = randomText(rng);
    const QStringList parts = splitMessageText(text);
    SCOPED_TRACE(round);
    ASSERT_GE(parts.size(), 2);
    std::vector<Unit> joined;
    for (qsizetype i = 0; i < parts.size(); ++i) {
      const QString& p = parts[i];
      ASSERT_LE(p.size(), app::kMessagePartLimit);
      ASSERT_FALSE(p.trimmed().isEmpty());
      for (qsizetype k = 0; k < p.size(); ++k) {
        if (p[k].isHighSurrogate()) {
          ASSERT_TRUE(k + 1 < p.size() && p[k + 1].isLowSurrogate()) << "part " << i;
        }
        if (p[k].isLowSurrogate()) {
          ASSERT_TRUE(k > 0 && p[k - 1].isHighSurrogate()) << "part " << i;
        }
      }
      bool open = false;
      const std::vector<Unit> units = contentUnits(p, &open);
      // Every part but the last closes what it opened.
      if (i + 1 < parts.size()) {
        ASSERT_FALSE(open) << "part " << i;
      }
      joined.insert(joined.end(), units.begin(), units.end());
    }
    // Joined, the parts give the text back (code stays code) up to whitespace and fence lines.
    ASSERT_TRUE(joined == contentUnits(text));
  }
}
