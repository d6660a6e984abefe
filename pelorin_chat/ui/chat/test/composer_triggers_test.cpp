// The suggestion triggers as tables: text, caret (or a selection) and mode
// to the trigger found, or none.
#include <gtest/gtest.h>

#include "ui/chat/composer_triggers.h"

using app::EmojiTrigger;
using app::MentionTrigger;
using app::TextEditValue;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
// The caret is the end of the text unless given.
TextEditValue at(const char* text, int caret = -1) {
  const QString t = u(text);
  return TextEditValue::caretAt(t, caret < 0 ? int(t.size()) : caret);
}
const char* const kSmile = "\xF0\x9F\x98\x80";  // an emoji: a surrogate pair

}  // namespace

TEST(MentionTriggerDetect, Table) {
  struct Case {
    TextEditValue value;
    std::optional<MentionTrigger> want;
  } cases[] = {
      {at("@"), MentionTrigger{0, ""}},
      {at("a@b"), std::nullopt},  // a letter before the "@": an e-mail, a joined word
      {at("(@b"), MentionTrigger{1, "b"}},
      {at(",@b"), MentionTrigger{1, "b"}},
      {at("hi @anna.k2"), MentionTrigger{3, "anna.k2"}},
      {at("hi @an na"), std::nullopt},  // a blank between the "@" and the caret
      {at("hi @ann", 6), MentionTrigger{3, "an"}},
      {at("x\n@\xD0\xB0\xD0\xBD"), MentionTrigger{2, u("\xD0\xB0\xD0\xBD")}},  // Cyrillic query
      {at("@a_b-c"), MentionTrigger{0, "a_b-c"}},
      {at("hi @a!"), std::nullopt},
      {at("plain"), std::nullopt},
      {at(""), std::nullopt},
      {at("@ab", 0), std::nullopt},
      {{u("hi @ab"), 3, 6}, std::nullopt},  // a selected range
      {{u("@ab"), 9, 9}, std::nullopt},     // a caret beyond the text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MentionTrigger::detect(c.value), c.want) << c.value.text.toStdString() << " @" << c.value.selectionEnd;
  }
}

TEST(EmojiTriggerDetect, Table) {
  const QString smile = u(kSmile);
  struct Case {
    TextEditValue value;
    bool bare;
    std::optional<EmojiTrigger> want;
  } cases[] = {
      {at("hi :smi"), false, EmojiTrigger{3, "smi", true}},
      {at(":smi"), false, EmojiTrigger{0, "smi", true}},
      {at("hi :sm1"), false, std::nullopt},  // the digit stops the scan
      {at("hi :sm1"), true, std::nullopt},   // and no bare word after a digit
      {at("word:smi"), false, std::nullopt},  // a letter before the colon
      {at("\xD0\xB6:smi"), false, std::nullopt},  // a letter of another script
      {at("x.:smi"), false, std::nullopt},
      {TextEditValue::caretAt(smile + u(":smi"), 6), false, EmojiTrigger{2, "smi", true}},  // after an emoji
      {at("(:thumbs_up-1"), false, std::nullopt},
      {at("(:thumbs_up-x"), false, EmojiTrigger{1, "thumbs_up-x", true}},
      {at("hi :"), false, std::nullopt},  // right after ":"
      {at("hi :"), true, std::nullopt},
      {at("hi :\xC3\xA9t\xC3\xA9"), false, EmojiTrigger{3, u("\xC3\xA9t\xC3\xA9"), true}},
      // Bare words, only in the "always" mode.
      {at("say hello"), true, EmojiTrigger{4, "hello", false}},
      {at("say hello"), false, std::nullopt},
      {at("say hello", 6), true, std::nullopt},  // inside the word
      {at("say h"), true, std::nullopt},         // one letter
      {at("a_bc"), true, EmojiTrigger{2, "bc", false}},  // "_" ends a bare word
      {at("hello "), true, std::nullopt},
      {at("\xD0\xBF\xD1\x80\xD0\xB8"), true, EmojiTrigger{0, u("\xD0\xBF\xD1\x80\xD0\xB8"), false}},
      {{u("hi :smi"), 3, 7}, false, std::nullopt},  // a selected range
      {{u("hello"), 2, 5}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EmojiTrigger::detect(c.value, c.bare), c.want)
        << c.value.text.toStdString() << " @" << c.value.selectionEnd << (c.bare ? " bare" : "");
  }
}

TEST(EmojiTriggerDetectClosed, Table) {
  const QString smile = u(kSmile);
  struct Case {
    TextEditValue value;
    std::optional<EmojiTrigger> want;
  } cases[] = {
      {at("hi :smile:"), EmojiTrigger{3, "smile", true}},
      {at(":+1:"), std::nullopt},
      {at(":ok_hand:"), EmojiTrigger{0, "ok_hand", true}},
      {at("hi : smile:"), std::nullopt},  // a blank after the opening colon
      {at("hi ::"), std::nullopt},
      {at("a:smile:"), std::nullopt},
      {TextEditValue::caretAt(smile + u(":smile:"), 9), EmojiTrigger{2, "smile", true}},
      {at("hi :smile"), std::nullopt},      // not closed
      {at("hi :smile: x", 10), EmojiTrigger{3, "smile", true}},
      {at("smile:"), std::nullopt},          // no opening colon
      {at(":"), std::nullopt},
      {{u(":smile:"), 0, 7}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EmojiTrigger::detectClosed(c.value), c.want) << c.value.text.toStdString();
  }
}

TEST(EmojiTriggerQueryChar, Class) {
  for (char16_t c : std::u16string_view(u"azAZ_-\u00e9\u0436\xD83D")) EXPECT_TRUE(EmojiTrigger::isEmojiQueryChar(c)) << int(c);
  for (char16_t c : std::u16string_view(u"09 \t\n:.+@!")) EXPECT_FALSE(EmojiTrigger::isEmojiQueryChar(c)) << int(c);
}
