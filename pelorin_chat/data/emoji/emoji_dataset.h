#pragma once
// The one emoji index of the application: categories for the picker, keyword
// search, shortcodes (":fire:") and lookups by emoji or English name. Built
// once from the emoji table generated from the Unicode data, on the UI thread;
// before the build every question has no answer and texts stay as they are.
//
// "Locale" arguments are a language code ("ru", "pt-BR" and "ru_RU" also
// work: only the language part is read).

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <qcorotask.h>
#include <vector>

#include "models/emoji_data.h"

namespace app {

class EmojiDataset {
 public:
  static EmojiDataset& instance();
  // A dataset over another table text (the generated layout); for tests.
  static std::unique_ptr<EmojiDataset> fromTable(QByteArrayView table);

  // Builds the index on the first call, synchronously; later calls return at once.
  QCoro::Task<> ensureLoaded();
  void loadNow();
  bool loaded() const { return _loaded; }

  // The category's records in dataset order (empty for recent and before the build).
  const QList<const EmojiData*>& byCategory(EmojiCategory category) const;
  const std::vector<EmojiData>& records() const { return _records; }

  // Best match first, at most 120.
  QList<const EmojiData*> search(const QString& query, const QString& locale, int minScore = 1) const;
  // The one record the code (without colons) names, or null.
  const EmojiData* byShortcode(const QString& code, const QString& locale) const;
  // The text with every ":code:" that names an emoji replaced by it; code spans
  // and code blocks stay as typed.
  QString expandShortcodes(const QString& text, const QString& locale) const;
  const EmojiData* byName(const QString& name) const;
  const EmojiData* bySymbol(const QString& emoji) const;

  // Keyword text (" | "-separated phrases) to keywords: each phrase lower-cased
  // and trimmed, then its words (runs of a-z, 0-9, а-я and ё); no duplicates.
  static QStringList splitKeywords(QStringView text);

 private:
  explicit EmojiDataset(QByteArrayView table) : _table(table) {}
  void build();

  QByteArrayView _table;
  bool _loaded = false;
  std::vector<EmojiData> _records;
  std::array<QList<const EmojiData*>, kEmojiCategoryCount> _byCategory;
  QHash<QString, const EmojiData*> _bySymbol;
  QHash<QString, const EmojiData*> _byName;
  // For search: every record's keyword list joined as "\x1fk1\x1fk2\x1f", all
  // records one after another, with where each record starts; a query is
  // found by a few scans of one text instead of a test of every keyword.
  struct JoinedKeywords {
    QString text;
    std::vector<qsizetype> starts;  // per record
  };
  void scoreJoined(const JoinedKeywords& joined, const QString& q, int minScore, std::vector<qint8>& scores) const;
  JoinedKeywords _joinedEnglish;
  QHash<QString, JoinedKeywords> _joinedLocal;
};

}  // namespace app
