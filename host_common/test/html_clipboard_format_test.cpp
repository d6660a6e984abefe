// The "HTML Format" fragment: good offsets, offsets that are no numbers or lie
// outside the payload (the comments then mark it), and no way to find it.
#include <gtest/gtest.h>

#include <string>

#include "host_common/html_clipboard_format.h"

namespace {

// A payload whose header offsets point at "<b>x</b>", with the comments around it.
std::string Payload(const std::string& start, const std::string& end, bool comments = true) {
  const std::string open = comments ? "<!--StartFragment-->" : "";
  const std::string close = comments ? "<!--EndFragment-->" : "";
  return "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000199\r\nStartFragment:" + start +
         "\r\nEndFragment:" + end + "\r\n<html><body>" + open + "<b>x</b>" + close + "</body></html>";
}

TEST(HtmlClipboardFormatTest, OffsetsInsideThePayloadElseTheCommentsElseNone) {
  // Offsets of "<b>x</b>" in a payload with ten-digit offsets.
  const std::string probe = Payload("0000000000", "0000000000");
  const size_t at = probe.find("<b>");
  const std::string s = std::to_string(at);
  const std::string e = std::to_string(at + 8);
  const auto pad = [](size_t n) {
    const std::string d = std::to_string(n);
    return std::string(10 - d.size(), '0') + d;
  };
  const size_t bare = Payload(pad(0), pad(0), false).find("<b>");
  struct Case {
    const char* name;
    std::string payload;
    std::optional<std::string> fragment;
  };
  const Case cases[] = {
      {"good offsets", Payload(pad(at), pad(at + 8)), "<b>x</b>"},
      {"good offsets, no comments", Payload(pad(bare), pad(bare + 3), false), "<b>"},
      {"start equals end", Payload(pad(at), pad(at)), ""},
      {"end past the payload", Payload(s, "99999999"), "<b>x</b>"},
      {"huge number", Payload(s, "99999999999999999999999999"), "<b>x</b>"},
      {"start after end", Payload(e, s), "<b>x</b>"},
      {"negative", Payload("-1", e), "<b>x</b>"},
      {"not a number", Payload("12ab", e), "<b>x</b>"},
      {"empty value", Payload("", e), "<b>x</b>"},
      {"broken offsets, no comments", Payload("-1", "99999999", false), std::nullopt},
      {"no header, comments", "<html><!--StartFragment-->hi<!--EndFragment--></html>", "hi"},
      {"start comment only", "<html><!--StartFragment-->hi</html>", std::nullopt},
      {"empty payload", "", std::nullopt},
      {"header without the HTML", "Version:0.9\r\nStartFragment:5", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = host::HtmlFormatFragment(c.payload);
    ASSERT_EQ(got.has_value(), c.fragment.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(std::string(*got), *c.fragment) << c.name;
    EXPECT_TRUE(got->data() >= c.payload.data() && got->data() + got->size() <= c.payload.data() + c.payload.size())
        << c.name;
  }
}

}  // namespace
