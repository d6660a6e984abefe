/*
 * Checks that bytes arriving in chunks are cut into lines at LF, CR or CR LF, that malformed UTF-8
 * or an overlong line ends the framing, and that an outgoing line gets one LF. A helper feeds
 * chunks to a framer whose callbacks collect the lines and the outcome, and a table of cases
 * compares both. Other tests drive the framer directly, to see when a line is delivered and what
 * happens to bytes after an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv_ipc/line_stream.h"

namespace app {
namespace {

struct Framed {
  std::vector<std::string> lines;
  std::string outcome;  // "done", "malformedUtf8", "lineTooLong" or "" (still open)
};

// A later callback overwrites the outcome, so an expected error also proves that closing the
// framer afterwards does not report done. With end false nothing is closed, and an empty outcome
// means that neither an error nor the end was reported.
Framed frame(const std::vector<std::string>& chunks, bool end = true) {
  Framed out;
  LinesFromBytes lines = linesFromBytes({
      .line = [&](std::string line) { out.lines.push_back(std::move(line)); },
      .error =
          [&](HvLineError error) { out.outcome = error == HvLineError::malformedUtf8 ? "malformedUtf8" : "lineTooLong"; },
      .done = [&] { out.outcome = "done"; },
  });
  for (const std::string& chunk : chunks) lines.add(chunk);
  if (end) lines.close();
  return out;
}

struct FramingCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
  const char* outcome;
};

// A CR at a chunk end leaves the terminator open: a following LF belongs to it, so "a\r" and
// "\nb\n" give two lines, while a following CR is a new terminator and adds an empty line.
TEST(LinesFromBytes, FramesIndependentlyOfChunkBorders) {
  // The malformed rows cover sequences that look complete but are not allowed: C0 AF and E0 80 AF
  // are long forms of 2F, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000. Lines
  // finished before the bad byte are still delivered, nothing after it is.
  const std::vector<FramingCase> cases = {
      {"two objects in one chunk", {"{\"id\":1}\n{\"id\":2}\n"}, {"{\"id\":1}", "{\"id\":2}"}, "done"},
      {"one object over three chunks", {"{\"id\"", ":1,\"result\"", ":{}}\n"}, {"{\"id\":1,\"result\":{}}"}, "done"},
      {"a CR LF b", {"a\r\nb"}, {"a", "b"}, "done"},
      {"CR LF split between chunks", {"a\r", "\nb\n"}, {"a", "b"}, "done"},
      {"lone CR", {"a\rb\r"}, {"a", "b"}, "done"},
      {"lone CR at a chunk end, then CR", {"a\r", "\rb"}, {"a", "", "b"}, "done"},
      {"empty lines kept", {"\n\na\n\r\n"}, {"", "", "a", ""}, "done"},
      {"last line without terminator", {"x\ny"}, {"x", "y"}, "done"},
      {"nothing after the last terminator", {"x\n"}, {"x"}, "done"},
      {"multi-byte character split between chunks", {"\xC3", "\xA9\xE2\x82", "\xAC\n"}, {"\xC3\xA9\xE2\x82\xAC"}, "done"},
      {"four-byte character", {"\xF0\x9F\x98\x80\n"}, {"\xF0\x9F\x98\x80"}, "done"},
      {"malformed byte after a good line", {"ok\n\xC3\x28\nnext\n"}, {"ok"}, "malformedUtf8"},
      {"overlong form", {"\xC0\xAF\n"}, {}, "malformedUtf8"},
      {"overlong three-byte form", {"\xE0\x80\xAF\n"}, {}, "malformedUtf8"},
      {"surrogate", {"\xED\xA0\x80\n"}, {}, "malformedUtf8"},
      {"above U+10FFFF", {"\xF4\x90\x80\x80\n"}, {}, "malformedUtf8"},
      {"invalid lead byte", {"\xF5\x80\x80\x80\n"}, {}, "malformedUtf8"},
      {"stray continuation byte", {"a\x80\n"}, {}, "malformedUtf8"},
      {"sequence cut by the terminator", {"\xE2\x82\nx\n"}, {}, "malformedUtf8"},
      {"sequence cut by the end of the bytes", {"a\n\xE2\x82"}, {"a"}, "malformedUtf8"},
  };
  for (const FramingCase& c : cases) {
    const Framed framed = frame(c.chunks);
    EXPECT_EQ(framed.lines, c.lines) << c.name;
    EXPECT_EQ(framed.outcome, c.outcome) << c.name;
  }
}

TEST(LinesFromBytes, DeliversLinesAsTheyCompleteAndTheRestOnlyAtTheEnd) {
  std::vector<std::string> seen;
  bool done = false;
  LinesFromBytes lines = linesFromBytes({.line = [&](std::string l) { seen.push_back(l); }, .done = [&] { done = true; }});
  lines.add("first\nsec");
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
  // No terminator has come yet, so the framer must hold "second" until close tells it that no more
  // bytes follow.
  lines.add("ond");
  EXPECT_EQ(seen.size(), 1u);
  lines.close();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(done);
}

TEST(LinesFromBytes, CapsALineAt32MiBAndKeepsNothingAfterTheError) {
  const std::string atCap(kHvIpcMaxLineBytes, 'x');
  // The split after 1000 bytes makes the length count run across chunks. The LF is not counted, so
  // a line of exactly the cap passes.
  const Framed exact = frame({atCap.substr(0, 1000), atCap.substr(1000), "\n"});
  ASSERT_EQ(exact.lines.size(), 1u);
  EXPECT_EQ(exact.lines[0].size(), kHvIpcMaxLineBytes);
  EXPECT_EQ(exact.outcome, "done");

  // A line that never ends fails as soon as it passes the cap, before its end.
  const Framed over = frame({"ok\n", atCap, "y"}, /*end=*/false);
  EXPECT_EQ(over.lines, std::vector<std::string>{"ok"});
  EXPECT_EQ(over.outcome, "lineTooLong");

  std::vector<std::string> after;
  LinesFromBytes lines = linesFromBytes({.line = [&](std::string l) { after.push_back(l); }});
  lines.add(atCap);
  // The line stood exactly at the cap, which is still allowed; these two bytes pass it and end the
  // framing without a close.
  lines.add("zz");
  EXPECT_TRUE(lines.ended());
  // This LF would complete the long line and "later" would be another, so an empty list shows that
  // both the held bytes and the new ones are dropped.
  lines.add("\nlater\n");
  lines.close();
  EXPECT_TRUE(after.empty());
}

TEST(LineToBytes, AppendsOneLf) {
  EXPECT_EQ(lineToBytes("{\"id\":3,\"method\":\"status\"}"), "{\"id\":3,\"method\":\"status\"}\n");
  // An empty line still needs its terminator, or the receiver would see nothing at all.
  EXPECT_EQ(lineToBytes(""), "\n");
  EXPECT_EQ(lineToBytes("\xC3\xA9"), "\xC3\xA9\n");
}

}  // namespace
}  // namespace app
