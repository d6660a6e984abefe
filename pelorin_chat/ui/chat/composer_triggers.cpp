#include "ui/chat/composer_triggers.h"

namespace app {

namespace {

bool asciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool nonAscii(char16_t c) { return c >= 128; }
bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The caret when the selection is collapsed and at least `minimum` code units in; else none.
std::optional<int> caretOf(const TextEditValue& v, int minimum) {
  if (v.selectionStart != v.selectionEnd) return std::nullopt;
  const int c = v.selectionEnd;
  if (c < minimum || c > v.text.size()) return std::nullopt;
  return c;
}

// What may stand right before an opening ":": no word character of any
// script, but an emoji (a surrogate half), punctuation or a blank.
bool colonMayFollow(const QString& text, int colon) {
  if (colon == 0) return true;
  const char16_t before = text[colon - 1].unicode();
  const bool word = asciiLetter(before) || digit(before) || before == u'_' || before == u'-' || before == u'.' ||
                    (nonAscii(before) && !surrogate(before));
  return !word;
}

// Scans back from `from` over name characters to an opening ":"; none at
// anything else or at the start of the text.
std::optional<int> openingColon(const QString& text, int from) {
  for (int i = from; i >= 0; --i) {
    const char16_t c = text[i].unicode();
    if (c == u':') return i;
    if (!EmojiTrigger::isEmojiQueryChar(c)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool EmojiTrigger::isEmojiQueryChar(char16_t c) { return asciiLetter(c) || nonAscii(c) || c == u'_' || c == u'-'; }

std::optional<MentionTrigger> MentionTrigger::detect(const TextEditValue& v) {
  const std::optional<int> caret = caretOf(v, 1);
  if (!caret) return std::nullopt;
  const QString& text = v.text;
  for (int i = *caret - 1; i >= 0; --i) {
    const char16_t c = text[i].unicode();
    if (c == u'@') {
      if (i > 0) {
        const char16_t before = text[i - 1].unicode();
        if (!blank(before) && !QStringView(u"([{,;:").contains(QChar(before))) return std::nullopt;
      }
      return MentionTrigger{i, text.mid(i + 1, *caret - i - 1)};
    }
    const bool queryChar = asciiLetter(c) || digit(c) || c == u'_' || c == u'-' || c == u'.' || nonAscii(c);
    if (!queryChar) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<EmojiTrigger> EmojiTrigger::detect(const TextEditValue& v, bool bareWords) {
  const std::optional<int> caret = caretOf(v, 1);
  if (!caret) return std::nullopt;
  const QString& text = v.text;
  const int c = *caret;
  if (const std::optional<int> colon = openingColon(text, c - 1)) {
    if (!colonMayFollow(text, *colon)) return std::nullopt;
    if (*colon == c - 1) return std::nullopt;  // nothing typed after the ":" yet
    return EmojiTrigger{*colon, text.mid(*colon + 1, c - *colon - 1), true};
  }
  if (!bareWords) return std::nullopt;
  const auto wordChar = [](char16_t ch) { return asciiLetter(ch) || nonAscii(ch); };
  if (c < text.size() && wordChar(text[c].unicode())) return std::nullopt;  // inside a word
  if (!wordChar(text[c - 1].unicode())) return std::nullopt;
  int start = c - 1;
  while (start > 0 && wordChar(text[start - 1].unicode())) --start;
  if (c - start < 2) return std::nullopt;
  return EmojiTrigger{start, text.mid(start, c - start), false};
}

std::optional<EmojiTrigger> EmojiTrigger::detectClosed(const TextEditValue& v) {
  const std::optional<int> caret = caretOf(v, 2);
  if (!caret) return std::nullopt;
  const QString& text = v.text;
  const int c = *caret;
  if (text[c - 1] != u':') return std::nullopt;
  const std::optional<int> colon = openingColon(text, c - 2);
  if (!colon || !colonMayFollow(text, *colon)) return std::nullopt;
  if (*colon == c - 2) return std::nullopt;  // "::"
  return EmojiTrigger{*colon, text.mid(*colon + 1, c - *colon - 2), true};
}

}  // namespace app
