/*
 * Checks how wide text becomes UTF-8 and how a raw command line becomes the argument list. In
 * both, text with an unpaired surrogate yields an empty string as a whole, not a partial
 * conversion.
 */
#include <gtest/gtest.h>

#include "host_entry.h"

namespace {

using host::CommandLineArguments;
using host::Utf16ToUtf8;

TEST(Utf16ToUtf8, ConvertsValidTextAndEmptiesInvalidText) {
  struct Case {
    const wchar_t* input;
    std::string expected;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: \xD800
  // directly followed by b would be read as one longer number.
  const Case cases[] = {
      {nullptr, ""},
      {L"", ""},
      {L"pelorin://chat/42", "pelorin://chat/42"},
      {L"Gr\u00fc\u00dfe \u041f\u0440\u0438\u0432\u0435\u0442", "Gr\xc3\xbc\xc3\x9f" "e \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
      {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},  // a surrogate pair
      {L"a\xD800" L"b", ""},                  // unpaired high surrogate
      {L"\xDC00", ""},                        // unpaired low surrogate
      {L"end\xD83D", ""},                     // high surrogate at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.input), c.expected) << (c.input ? "case with input" : "null input");
  }
}

TEST(CommandLineArguments, DropsTheProgramAndKeepsTheRestInOrder) {
  EXPECT_EQ(CommandLineArguments(L"\"C:\\Program Files\\Pelorin\\pelorin_chat.exe\" -x \"C:\\a b\\c.png\" "
                                 L"pelorin://chat/1"),
            (std::vector<std::string>{"-x", "C:\\a b\\c.png", "pelorin://chat/1"}));
  EXPECT_TRUE(CommandLineArguments(L"pelorin_chat.exe").empty());
}

TEST(CommandLineArguments, AnUnpairedSurrogateBecomesAnEmptyArgumentInItsPlace) {
  // Three arguments in, three out: the bad one keeps its position.
  EXPECT_EQ(CommandLineArguments(L"pelorin_chat.exe first bad\xD800 last"),
            (std::vector<std::string>{"first", "", "last"}));
}

}  // namespace
