/*
 * Keeps recent emoji, the skin tone and two picker modes in a preference store, and applies a tone
 * to emoji text. The services are given a function that fetches the store and call it when a
 * method needs it, so the locator must have a store by then. The recent list is read from the
 * store on each call, while the tone and the modes are also held in memory. Setters change the
 * held value first and then await the write.
 */
#include "data/emoji/emoji_preferences.h"

#include <QStringDecoder>

#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {
namespace {

const QString kRecentKey = QStringLiteral("emoji.recent.v1");
const QString kSkinToneKey = QStringLiteral("emoji.skinTone.v1");
const char kEmojiModeKey[] = "picker.emojiAllowMultiple.v1";
const char kRecipientModeKey[] = "picker.recipientAllowMultiple.v1";

// Indexed by SkinTone and also the text that is saved: the order must follow the enum, and after
// renaming an entry a tone saved under the old name loads as none.
const char* const kToneNames[] = {"none", "light", "mediumLight", "medium", "mediumDark", "dark"};
// Uses the same indices; the 0 for none is never appended, because applySkinTone returns early for
// it.
const char32_t kModifiers[] = {0, 0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF};

PreferenceStore& appStore() { return LegacyServiceLocator::get<PreferenceStore>(); }

// The Windows-1252 byte of a character above U+00FF, or -1.
int cp1252Byte(char16_t u) {
  // Entry i stands for byte 0x80 + i, so U+2019 at index 18 gives 0x92. A 0 marks a byte without a
  // character and cannot match, as callers pass only values above 0xFF.
  static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i) {
    if (high[i] == u) return 0x80 + i;
  }
  return -1;
}

bool containsModifier(const QString& emoji) {
  for (qsizetype i = 0; i + 1 < emoji.size(); ++i) {
    // The modifiers U+1F3FB..U+1F3FF are D83C DFFB..DFFF.
    if (emoji.at(i).unicode() == 0xD83C && emoji.at(i + 1).unicode() >= 0xDFFB && emoji.at(i + 1).unicode() <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

QString skinToneName(SkinTone tone) { return QString::fromLatin1(kToneNames[int(tone)]); }

QString applySkinTone(const QString& emoji, SkinTone tone) {
  // Text that already has a modifier comes back unchanged, so applying a tone twice does not stack
  // two.
  if (tone == SkinTone::none || emoji.isEmpty() || containsModifier(emoji)) return emoji;
  // The man, woman and person that further parts of a sequence name: each
  // takes the tone too (couples, kisses, people holding hands).
  const auto isPerson = [](char32_t c) { return c == 0x1F468 || c == 0x1F469 || c == 0x1F9D1; };
  const QList<uint> in = emoji.toUcs4();
  QList<uint> out;
  out.reserve(in.size() + 2);
  bool partStart = true;
  for (qsizetype i = 0; i < in.size(); ++i) {
    out.append(in[i]);
    // The first code point is toned whatever it is, so the caller must know that the emoji takes a
    // tone. With medium, 1F469 200D 2764 FE0F 200D 1F468 gets 1F3FD after 1F469 and after 1F468,
    // but not after the heart.
    const bool toned = partStart && (out.size() == 1 || isPerson(in[i]));
    partStart = in[i] == 0x200D;
    if (!toned) continue;
    out.append(kModifiers[int(tone)]);
    if (i + 1 < in.size() && in[i + 1] == 0xFE0F) ++i;  // the modifier makes it an emoji already
  }
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

// ---- recent emoji

RecentEmojisService& RecentEmojisService::instance() {
  static RecentEmojisService service(appStore);
  return service;
}

// Undoes UTF-8 that was read as Windows-1252: U+00F0 U+0178 U+201D U+00A5 turn back into the bytes
// F0 9F 94 A5, which decode to U+1F525. An intact emoji from outside the BMP contains surrogates,
// which have no such byte, and gives nullopt.
std::optional<QString> RecentEmojisService::repairMojibake(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QByteArray bytes;
  bytes.reserve(text.size());
  bool high = false;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    int b = u <= 0xFF ? int(u) : cp1252Byte(u);
    if (b < 0) return std::nullopt;
    high = high || b > 0x7F;
    bytes.append(char(b));
  }
  // Plain ASCII decodes to itself, so there is nothing to repair.
  if (!high) return std::nullopt;
  // Stateless makes a sequence cut off at the end an error instead of waiting for more input;
  // ConvertInitialBom keeps a leading U+FEFF in the result.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError() || decoded == text) return std::nullopt;
  return decoded;
}

QCoro::Task<QStringList> RecentEmojisService::load() {
  PreferenceStore& store = _store();
  const QStringList stored = store.getStringList(kRecentKey).value_or(QStringList());
  QStringList out;
  bool changed = false;
  for (const QString& entry : stored) {
    const QString repaired = repairMojibake(entry).value_or(entry);
    if (repaired != entry) changed = true;
    // A repaired entry may equal one already in the list; the earlier position is kept.
    if (out.contains(repaired)) {
      changed = true;
      continue;
    }
    out.append(repaired);
  }
  // Writes back only when something was repaired or dropped, so a clean list costs no write.
  if (changed) {
    QCoro::Task<> write = store.setStringList(kRecentKey, out);
    co_await std::move(write);
  }
  co_return out;
}

QCoro::Task<> RecentEmojisService::push(QString emoji) {
  if (emoji.isEmpty()) co_return;
  PreferenceStore& store = _store();
  const QStringList stored = store.getStringList(kRecentKey).value_or(QStringList());
  // Pushing b onto a, b, c gives b, a, c: the new emoji leads and its old place is dropped. The
  // limit includes the new one.
  QStringList list{emoji};
  for (const QString& entry : stored) {
    if (list.size() >= kMaxRecent) break;
    if (entry != emoji) list.append(entry);
  }
  QCoro::Task<> write = store.setStringList(kRecentKey, list);
  co_await std::move(write);
}

// ---- skin tone

SkinToneService& SkinToneService::instance() {
  static SkinToneService service(appStore);
  return service;
}

QCoro::Task<SkinTone> SkinToneService::load() {
  if (!_loaded) {
    const QString stored = _store().getString(kSkinToneKey).value_or(QString());
    // A missing or unknown stored name leaves the tone at none.
    _tone = SkinTone::none;
    for (int i = 0; i < kSkinToneCount; ++i) {
      if (stored == QLatin1String(kToneNames[i])) _tone = SkinTone(i);
    }
    _loaded = true;
  }
  const SkinTone tone = _tone;
  co_return tone;
}

QCoro::Task<> SkinToneService::set(SkinTone tone) {
  if (tone == _tone) co_return;
  _tone = tone;
  QCoro::Task<> write = _store().setString(kSkinToneKey, skinToneName(tone));
  co_await std::move(write);
  // Sent only after the awaited write, although _tone already holds the new tone while the write
  // is pending.
  emit changed();
}

// ---- picker modes

PickerModeService& PickerModeService::instance() {
  static PickerModeService service(appStore);
  return service;
}

std::optional<bool> PickerModeService::load(std::optional<bool>& cache, const char* key) {
  // An empty cache means not yet read or nothing stored, so a missing value is looked up again on
  // each load, while a found one is read once.
  if (!cache) cache = _store().getBool(QString::fromLatin1(key));
  return cache;
}

QCoro::Task<std::optional<bool>> PickerModeService::loadEmojiAllowMultiple() {
  const std::optional<bool> value = load(_emoji, kEmojiModeKey);
  co_return value;
}

QCoro::Task<std::optional<bool>> PickerModeService::loadRecipientAllowMultiple() {
  const std::optional<bool> value = load(_recipient, kRecipientModeKey);
  co_return value;
}

QCoro::Task<> PickerModeService::setEmojiAllowMultiple(bool value) {
  // An empty optional equals neither true nor false, so a first choice of false is written too.
  if (_emoji == value) co_return;
  _emoji = value;
  QCoro::Task<> write = _store().setBool(QString::fromLatin1(kEmojiModeKey), value);
  co_await std::move(write);
}

QCoro::Task<> PickerModeService::setRecipientAllowMultiple(bool value) {
  if (_recipient == value) co_return;
  // Set before the write is awaited, so a load in the meantime already returns the new choice.
  _recipient = value;
  QCoro::Task<> write = _store().setBool(QString::fromLatin1(kRecipientModeKey), value);
  co_await std::move(write);
}

}  // namespace app
