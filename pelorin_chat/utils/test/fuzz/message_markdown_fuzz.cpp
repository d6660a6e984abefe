// Message markdown from peers: both documents, the recognisers and the pipe
// table codec never throw; the trees stay within their depth bound; walks
// and matches cover the text in order; a text with an address is never ruled
// out by the cheap address test; and a table of two or more columns
// read back from its text gives its rows (trimmed, line feeds as blanks,
// padded to the widest row).
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "app_ui_kit/markdown/markdown_table_codec.h"
#include "app_ui_kit/markdown/message_markdown.h"
#include "app_ui_kit/markdown/phone_links.h"
#include "fuzz_check.h"
#include "utils/message_markdown.h"
#include "utils/mention_parser.h"

namespace {

using app::MentionMatch;

void checkWalk(const QString& text, bool bare) {
  QString joined;
  qsizetype last = 0;
  auto onMention = [&](const MentionMatch& m) {
    FUZZ_CHECK(m.start >= last && m.end - m.start == (bare ? 22 : 23));
    joined += text.mid(m.start, m.end - m.start);
    last = m.end;
  };
  auto onText = [&](const QString& piece) { joined += piece; };
  if (bare) app::MentionParser::walkBare(text, onMention, onText);
  else app::MentionParser::walk(text, onMention, onText);
  FUZZ_CHECK(joined == text);
}

void checkPattern(const QRegularExpression& pattern, const QString& text) {
  for (auto it = pattern.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString address;
    QString tail;
    kit::MessageMarkdown::splitTrailingPunctuation(m.captured(0), &address, &tail);
    FUZZ_CHECK(address + tail == m.captured(0));
    (void)kit::MessageMarkdown::normalizeHref(address);
    (void)app::MessageMarkdown::cardLinkUserId(address);
  }
}

// Rows from the input: "\x1e" ends a row, "\x1f" a cell.
void checkTable(const QString& text) {
  kit::MarkdownTableCodec::Rows rows;
  for (const QString& line : text.split(QChar(0x1e))) rows.append(line.split(QChar(0x1f)));
  qsizetype columns = 0;
  for (const QStringList& row : rows) columns = std::max(columns, row.size());
  const QString written = kit::MarkdownTableCodec::serialize(rows);
  const kit::MarkdownTableCodec::Rows read = kit::MarkdownTableCodec::parse(written);
  if (columns < 2) return;
  kit::MarkdownTableCodec::Rows expected;
  for (const QStringList& row : rows) {
    QStringList cells;
    for (qsizetype i = 0; i < columns; ++i) cells.append(i < row.size() ? QString(row[i]).replace(u'\n', u' ').trimmed() : QString());
    expected.append(cells);
  }
  FUZZ_CHECK(read == expected);
  FUZZ_CHECK(kit::MarkdownTableCodec::tableRangeAt(written, written.size() / 2).has_value() == (columns >= 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  const auto print = kit::MessageMarkdown::parse(text);
  FUZZ_CHECK(print.has_value());
  FUZZ_CHECK(kit::markdown::treeDepth(*print) <= kit::markdown::kMaxTreeDepth);
  const auto message = app::MessageMarkdown::parse(text);
  FUZZ_CHECK(message.has_value());
  FUZZ_CHECK(kit::markdown::treeDepth(*message) <= kit::markdown::kMaxTreeDepth);

  const auto name = [](const QString& id) { return id.left(3); };
  (void)app::MessageMarkdown::strip(text, {name, name});
  (void)app::MessageMarkdown::containsList(text);
  (void)app::MessageMarkdown::containsTable(text);
  (void)app::MessageMarkdown::looksLikeLink(text);

  checkWalk(text, false);
  checkWalk(text, true);
  checkPattern(app::MessageMarkdown::autoLinkPattern(), text);
  // The cheap test never rules out a text that holds an address.
  if (app::MessageMarkdown::autoLinkPattern().match(text).hasMatch()) FUZZ_CHECK(app::MessageMarkdown::mayHoldAddress(text));
  checkPattern(kit::MessageMarkdown::autoLinkPattern(), text);
  qsizetype last = 0;
  for (const kit::PhoneLinkMatch& m : kit::PhoneLinks::allMatches(text)) {
    FUZZ_CHECK(m.start >= last && m.end > m.start && m.end <= text.size() && m.target.startsWith(QLatin1String("tel:")));
    last = m.end;
  }

  (void)kit::MarkdownTableCodec::parse(text);
  for (qsizetype caret : {qsizetype(0), text.size() / 2, text.size()}) {
    if (const auto range = kit::MarkdownTableCodec::tableRangeAt(text, caret)) {
      FUZZ_CHECK(range->first >= 0 && range->first <= range->second && range->second <= text.size());
    }
  }
  checkTable(text);
  return 0;
}
