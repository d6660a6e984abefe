/*
 * Parses a tab-separated emoji table into a vector of records and answers lookups, keyword
 * searches and shortcode replacement from it. The category lists and the symbol and name hashes
 * hold pointers into that vector, so it must neither move nor change once they are filled. loadNow
 * has to run before any query is useful. Search scans keyword text joined per language, while a
 * shortcode is tried as a name first and then against the keyword lists of the records.
 */
#include "data/emoji/emoji_dataset.h"

#include <algorithm>

#include "data/emoji/emoji_custom_keywords.h"
#include "data/emoji/markdown_code_ranges.h"

namespace app {

// Declared without a bound, so sizeof cannot give the length here and a second symbol carries it.
extern const char kEmojiTableText[];
extern const std::size_t kEmojiTableSize;

namespace {

// Applied after sorting, so the weakest matches are the ones cut.
constexpr int kMaxResults = 120;

// Column order of the generated table.
constexpr int kColCategory = 0, kColEmoji = 1, kColName = 2, kColTone = 3, kColEnglish = 4;
// build reads column kColEnglish + 1 + l for entry l, so the order must follow the table: "es" at
// index 1 comes from column 6.
const char* const kTableLanguages[] = {"ru", "es", "fr", "pt"};  // columns 5..8
constexpr int kColumns = 9;

// A name's position is its index in _byCategory, which byCategory reads with the enum value, so
// this order must match EmojiCategory.
const char* const kCategoryNames[] = {"recent", "smileys", "animals", "foods", "activities",
                                      "travel", "objects", "symbols", "flags"};

// The search starts at 1, so a table row cannot place itself under "recent"; such a row gets -1
// like an unknown name and is skipped.
int categoryIndex(QByteArrayView name) {
  for (int i = 1; i < kEmojiCategoryCount; ++i) {
    if (name == QByteArrayView(kCategoryNames[i])) return i;
  }
  return -1;
}

// Expects lower-cased text. Letters outside these ranges split words: "café" yields the word "caf"
// next to the whole phrase.
bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || (u >= 0x0430 && u <= 0x044F) || u == 0x0451;
}

void addUnique(QStringList& list, const QString& s) {
  if (!list.contains(s)) list.append(s);
}

QString languageOf(const QString& locale) {
  qsizetype end = 0;
  while (end < locale.size() && locale.at(end) != u'-' && locale.at(end) != u'_') ++end;
  return locale.left(end).toLower();
}

// The language whose localized keywords take part, or empty for English only.
QString keywordLanguage(const QString& locale) {
  // The first four have table columns; the last four get their words from emojiCustomKeywords
  // alone.
  static const QStringList languages = {"ru", "es", "fr", "pt", "ar", "bn", "fa", "tr"};
  const QString language = languageOf(locale);
  return languages.contains(language) ? language : QString();
}

constexpr QChar kSep(0x1F);

// The outer separators give each keyword one on both sides, which scoreJoined uses to tell whole
// keywords and beginnings from inner hits. An empty list adds no text at all.
QString joined(const QStringList& keywords) {
  if (keywords.isEmpty()) return QString();
  return kSep + keywords.join(kSep) + kSep;
}

// Null means that only English counts or that the record has no words in the language. The pointer
// leads into the record's own map.
const QStringList* localizedList(const EmojiData& data, const QString& language) {
  if (language.isEmpty()) return nullptr;
  auto it = data.localizedKeywords.constFind(language);
  return it == data.localizedKeywords.constEnd() ? nullptr : &it.value();
}

// Lets a typed code match names and keywords that contain spaces: "Red__Heart" becomes "red
// heart". Only runs of underscores and hyphens shrink to one space; typed spaces stay as they are.
QString normaliseCode(const QString& code) {
  const QString lowered = code.trimmed().toLower();
  QString out;
  out.reserve(lowered.size());
  bool inRun = false;
  for (QChar c : lowered) {
    if (c == u'_' || c == u'-') {
      if (!inRun) out.append(u' ');
      inRun = true;
    } else {
      out.append(c);
      inRun = false;
    }
  }
  return out;
}

// A colon after one of these opens no code.
bool blocksOpening(QChar c) {
  // Keeps times such as 10:30 and words such as "note:" from opening a code. Surrogates are
  // exempt, so a colon directly after an emoji outside the BMP can still open one.
  const char16_t u = c.unicode();
  if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  if (u == '_' || u == '-' || u == '.') return true;
  return u >= 0x80 && !c.isSurrogate();
}

// Characters from U+0080 on count, so localized keywords work as codes; ASCII digits and spaces
// end the scan.
bool isCodeChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '-' || u >= 0x80;
}

}  // namespace

EmojiDataset& EmojiDataset::instance() {
  // Construction only stores the view; the table is not parsed until loadNow.
  static EmojiDataset dataset(QByteArrayView(kEmojiTableText, qsizetype(kEmojiTableSize)));
  return dataset;
}

std::unique_ptr<EmojiDataset> EmojiDataset::fromTable(QByteArrayView table) {
  // The constructor is private, so make_unique cannot be used. The view does not own the table,
  // whose bytes must stay alive until loadNow has run on the returned dataset.
  return std::unique_ptr<EmojiDataset>(new EmojiDataset(table));
}

QCoro::Task<> EmojiDataset::ensureLoaded() {
  loadNow();
  co_return;
}

void EmojiDataset::loadNow() {
  // build appends to the joined keyword texts without clearing them, so a second run would add
  // every list again.
  if (_loaded) return;
  build();
  _loaded = true;
}

const QList<const EmojiData*>& EmojiDataset::byCategory(EmojiCategory category) const {
  return _byCategory[size_t(category)];
}

// "Red Heart | Love" gives "red heart", "red", "heart", "love": each phrase comes before its
// words, and a one-word phrase is added once.
QStringList EmojiDataset::splitKeywords(QStringView text) {
  QStringList out;
  qsizetype start = 0;
  // When no separator is left, start moves to size + 3 and ends the loop. A text that ends in a
  // separator gets one more pass with an empty piece, which is skipped.
  while (start <= text.size()) {
    qsizetype bar = text.indexOf(u" | ", start);
    if (bar < 0) bar = text.size();
    const QString piece = text.mid(start, bar - start).trimmed().toString().toLower();
    start = bar + 3;
    if (piece.isEmpty()) continue;
    addUnique(out, piece);
    qsizetype i = 0;
    while (i < piece.size()) {
      while (i < piece.size() && !isWordChar(piece.at(i))) ++i;
      qsizetype j = i;
      while (j < piece.size() && isWordChar(piece.at(j))) ++j;
      if (j > i) addUnique(out, piece.mid(i, j - i));
      i = j;
    }
  }
  return out;
}

void EmojiDataset::build() {
  const QMap<QString, QMap<QString, QStringList>>& custom = emojiCustomKeywords();
  const qsizetype lineCount = std::count(_table.begin(), _table.end(), '\n');
  _records.reserve(size_t(lineCount));  // pointers into it stay valid
  qsizetype pos = 0;
  while (pos < _table.size()) {
    qsizetype end = _table.indexOf('\n', pos);
    if (end < 0) end = _table.size();
    const QByteArrayView line = _table.sliced(pos, end - pos);
    pos = end + 1;
    QByteArrayView cols[kColumns];
    int n = 0;
    qsizetype from = 0;
    // Empty columns count, even at the end of the line; text after the ninth column is ignored,
    // and a line with fewer than nine is skipped below.
    while (n < kColumns) {
      qsizetype tab = line.indexOf('\t', from);
      if (tab < 0) tab = line.size();
      cols[n++] = line.sliced(from, tab - from);
      if (tab >= line.size()) break;
      from = tab + 1;
    }
    if (n < kColumns) continue;
    const int category = categoryIndex(cols[kColCategory]);
    if (category < 0) continue;
    QString emoji = QString::fromUtf8(cols[kColEmoji]);
    if (_bySymbol.contains(emoji)) continue;  // the first occurrence wins

    EmojiData data;
    data.emoji = emoji;
    data.name = QString::fromUtf8(cols[kColName]);
    data.hasSkinTone = cols[kColTone] == QByteArrayView("1");
    for (int l = 0; l < 4; ++l) {
      QStringList words = splitKeywords(QString::fromUtf8(cols[kColEnglish + 1 + l]));
      // An empty list is not stored, so a missing key is the sign that the language has no words.
      if (!words.isEmpty()) data.localizedKeywords.insert(QString::fromLatin1(kTableLanguages[l]), words);
    }
    auto own = custom.constFind(emoji);
    if (own != custom.constEnd()) {
      for (auto it = own->constBegin(); it != own->constEnd(); ++it) {
        QStringList& list = data.localizedKeywords[it.key()];
        // operator[] has just created an empty list if the table had no words for the language;
        // the custom list is then taken as it stands, repeats included. Otherwise only new words
        // are appended.
        if (list.isEmpty()) {
          list = it.value();
        } else {
          for (const QString& w : it.value()) addUnique(list, w);
        }
      }
    }
    data.keywords = splitKeywords(QString::fromUtf8(cols[kColEnglish]));
    // Falls back to the name, so a record without English keywords can still be found.
    if (data.keywords.isEmpty()) data.keywords = splitKeywords(data.name);

    _records.push_back(std::move(data));
    // Must point at the element in the vector, since data has been moved from.
    const EmojiData* record = &_records.back();
    _byCategory[size_t(category)].append(record);
    _bySymbol.insert(record->emoji, record);
    const QString key = record->name.toLower();
    // Names are keyed in lower case, and the first record with a name keeps it.
    if (!_byName.contains(key)) _byName.insert(key, record);
  }
  _joinedEnglish.starts.reserve(_records.size());
  _joinedEnglish.text.reserve(qsizetype(_records.size()) * 80);
  for (const EmojiData& data : _records) {
    // The start is noted before the text is added, so it is the offset of the record's opening
    // separator.
    _joinedEnglish.starts.push_back(_joinedEnglish.text.size());
    _joinedEnglish.text += joined(data.keywords);
    for (auto it = data.localizedKeywords.constBegin(); it != data.localizedKeywords.constEnd(); ++it) {
      JoinedKeywords& local = _joinedLocal[it.key()];
      if (local.starts.empty()) {
        local.starts.reserve(_records.size());
        local.text.reserve(qsizetype(_records.size()) * 120);
      }
      // Records without keywords in the language start where the next one does.
      while (local.starts.size() < size_t(&data - _records.data())) local.starts.push_back(local.text.size());
      local.starts.push_back(local.text.size());
      local.text += joined(it.value());
    }
  }
  // Records after the last one with words in a language start at the end of its text, where no hit
  // can lie, so starts holds one entry per record.
  for (auto it = _joinedLocal.begin(); it != _joinedLocal.end(); ++it) {
    while (it->starts.size() < _records.size()) it->starts.push_back(it->text.size());
  }
}

// q must be non-empty, lower-cased and free of separators, and scores must have one entry per
// record. Calling it for a second text raises scores but never lowers them.
void EmojiDataset::scoreJoined(const JoinedKeywords& joined, const QString& q, int minScore,
                               std::vector<qint8>& scores) const {
  // One pass over the occurrences of the query's first character (a vector
  // scan): a hit after a separator begins a keyword (2), one that also ends
  // at a separator is a whole keyword (3), any other hit lies inside one (1).
  const QStringView text(joined.text);
  const qsizetype n = q.size();
  qsizetype from = 0;
  size_t record = 0;
  while (true) {
    const qsizetype at = text.indexOf(q.front(), from);
    // Later occurrences lie further right still, so once the query no longer fits, nothing more
    // can match.
    if (at < 0 || at + n > text.size()) return;
    from = at + 1;
    if (text.mid(at, n) != q) continue;
    const bool starts = text.at(at - 1) == kSep;  // every list opens with a separator
    if (!starts && minScore > 1) continue;
    // For "fire", the keyword "fire" scores 3, "firefly" 2 and "campfire" 1.
    const qint8 score = !starts ? 1 : (at + n < text.size() && text.at(at + n) == kSep ? 3 : 2);
    // The record whose keywords hold the position (the last start at or before it).
    while (record + 1 < joined.starts.size() && joined.starts[record + 1] <= at) ++record;
    // Hits come in ascending order, so record only moves forward; a record hit several times keeps
    // its best score.
    if (scores[record] < score) scores[record] = score;
  }
}

// Both keyword texts are scored into one array, hits are sorted by score, and the returned
// pointers lead into _records, so they live as long as the dataset.
QList<const EmojiData*> EmojiDataset::search(const QString& query, const QString& locale, int minScore) const {
  const QString q = query.trimmed().toLower();
  if (!_loaded || q.isEmpty()) return {};
  const QString language = keywordLanguage(locale);
  struct Hit {
    int score;
    int index;
  };
  std::vector<Hit> hits;
  // It also protects scoreJoined, which would otherwise find the separator at position 0 and read
  // the character before it.
  if (q.contains(kSep)) return {};  // no keyword holds it
  // A record's score is the best of its English and its language's lists.
  std::vector<qint8> scores(_records.size(), 0);
  scoreJoined(_joinedEnglish, q, minScore, scores);
  // A language without any keyword text ends up at constEnd as well, leaving the English scores
  // alone.
  auto local = language.isEmpty() ? _joinedLocal.constEnd() : _joinedLocal.constFind(language);
  if (local != _joinedLocal.constEnd()) scoreJoined(local.value(), q, minScore, scores);
  for (size_t i = 0; i < _records.size(); ++i) {
    // The test against 0 keeps records without a hit out even if minScore is 0 or less.
    if (scores[i] > 0 && scores[i] >= minScore) hits.push_back({scores[i], int(i)});
  }
  // The stable sort keeps records with equal scores in dataset order.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
  QList<const EmojiData*> out;
  const size_t count = std::min(hits.size(), size_t(kMaxResults));
  out.reserve(qsizetype(count));
  for (size_t i = 0; i < count; ++i) out.append(&_records[size_t(hits[i].index)]);
  return out;
}

const EmojiData* EmojiDataset::byShortcode(const QString& code, const QString& locale) const {
  if (!_loaded) return nullptr;
  const QString normalised = normaliseCode(code);
  if (normalised.isEmpty()) return nullptr;
  // A full name wins at once, even if other records have the same text as a keyword.
  if (const EmojiData* named = _byName.value(normalised)) return named;
  const QString language = keywordLanguage(locale);
  const EmojiData* match = nullptr;
  for (const EmojiData& data : _records) {
    // Only whole keywords count here, unlike in search. One record matching in both English and
    // the local language is still a single match.
    bool hit = data.keywords.contains(normalised);
    if (!hit) {
      const QStringList* local = localizedList(data, language);
      hit = local && local->contains(normalised);
    }
    if (!hit) continue;
    if (match) return nullptr;  // ambiguous
    match = &data;
  }
  return match;
}

QString EmojiDataset::expandShortcodes(const QString& text, const QString& locale) const {
  // The shortest possible code, one character between two colons, takes three characters.
  if (!_loaded || text.size() < 3) return text;
  // nextRange only moves forward in the loop, which therefore relies on the ranges being in
  // ascending order.
  const std::vector<CodeRange> code = markdownCodeRanges(text);
  size_t nextRange = 0;
  QString out;
  qsizetype copied = 0;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (nextRange < code.size() && code[nextRange].end <= i) ++nextRange;
    if (nextRange < code.size() && code[nextRange].start <= i) {
      i = code[nextRange].end;  // inside code: as typed
      continue;
    }
    if (text.at(i) != u':' || (i > 0 && blocksOpening(text.at(i - 1)))) {
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    while (j < n && text.at(j) != u':' && isCodeChar(text.at(j))) ++j;
    // Rejects an unclosed code, one broken by another character, and an empty "::". Moving on by
    // one lets the second colon of "::fire:" open the code.
    if (j >= n || text.at(j) != u':' || j == i + 1) {
      ++i;
      continue;
    }
    const EmojiData* data = byShortcode(text.mid(i + 1, j - i - 1), locale);
    if (!data) {
      i = j;  // the closing colon may open the next code
      continue;
    }
    if (out.isEmpty()) out.reserve(n);
    // In "a :fire: b" i is 2 and j is 7: "a " is copied, the emoji follows, and copying resumes at
    // 8 with " b".
    out.append(QStringView(text).mid(copied, i - copied));
    out.append(data->emoji);
    copied = j + 1;
    i = j + 1;
  }
  // A replacement sets copied to at least 3, so 0 means that nothing was replaced.
  if (copied == 0) return text;
  out.append(QStringView(text).mid(copied));
  return out;
}

const EmojiData* EmojiDataset::byName(const QString& name) const {
  if (!_loaded) return nullptr;
  const QString key = name.trimmed().toLower();
  if (key.isEmpty()) return nullptr;
  return _byName.value(key);
}

const EmojiData* EmojiDataset::bySymbol(const QString& emoji) const {
  if (!_loaded) return nullptr;
  // Compares the text exactly, without trimming: a form with an added U+FE0F is found only if the
  // table lists it that way.
  return _bySymbol.value(emoji);
}

}  // namespace app
