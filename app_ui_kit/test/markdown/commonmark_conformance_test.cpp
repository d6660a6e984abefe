// CommonMark's examples against the HTML of the print document's tree. The
// examples the dialect changes on purpose are listed, each with its reason,
// in intended_differences.txt; every other example must give CommonMark's
// HTML, and every listed one must still differ (so the list stays true).
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include "app_ui_kit/markdown/message_markdown.h"
#include "markdown_html.h"

namespace {

// The number is the example's place in the spec counted from 1, and it is the key that the list of
// differences uses. Every line gathered into markdown and html keeps its line break.
struct Example {
  int number = 0;
  QString section;
  QString markdown;
  QString html;
};

// A file that cannot be opened reads the same as an empty one, so callers must check for an empty
// result.
QString readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Walks the spec line by line: an opening fence starts the markdown, a lone "." switches to the
// HTML, and a closing fence stores the example. One still open at the end of the text is dropped.
std::vector<Example> readExamples(const QString& spec) {
  const QString fence = QString(32, u'`');
  std::vector<Example> out;
  QString section;
  enum { Outside, Markdown, Html } state = Outside;
  Example current;
  for (const QString& line : spec.split(u'\n')) {
    if (state == Outside) {
      // Headings count only outside examples, so a "#" line in an example's markdown leaves the
      // section alone. "## Tabs" gives "Tabs".
      if (line.startsWith(QLatin1String("#"))) {
        section = line.section(u' ', 1);
      } else if (line == fence + QStringLiteral(" example")) {
        current = Example{int(out.size()) + 1, section, {}, {}};
        state = Markdown;
      }
    } else if (state == Markdown) {
      if (line == u".") state = Html;
      else current.markdown += line + u'\n';
    } else if (line == fence) {
      // The spec writes tabs as the arrow U+2192; the parser must get real tabs.
      current.markdown.replace(QChar(0x2192), u'\t');
      current.html.replace(QChar(0x2192), u'\t');
      out.push_back(current);
      state = Outside;
    } else {
      current.html += line + u'\n';
    }
  }
  return out;
}

// Lines without a number, white space and a reason are skipped. If a number is listed twice, the
// later reason stays.
QMap<int, QString> readDifferences(const QString& text) {
  QMap<int, QString> out;
  static const QRegularExpression entry(QStringLiteral(R"(^(\d+)\s+(.+)$)"));
  for (const QString& line : text.split(u'\n')) {
    const QRegularExpressionMatch m = entry.match(line.trimmed());
    if (m.hasMatch()) out.insert(m.captured(1).toInt(), m.captured(2));
  }
  return out;
}

}  // namespace

TEST(CommonMarkConformance, ExamplesGiveTheirHtml) {
  const QString spec = readFile(QStringLiteral(PELORIN_COMMONMARK_SPEC));
  ASSERT_FALSE(spec.isEmpty()) << "missing " << PELORIN_COMMONMARK_SPEC << " (run scripts/setup.sh)";
  const std::vector<Example> examples = readExamples(spec);
  // Without this count, a spec whose fences no longer match would give few or no examples and the
  // loop would pass.
  ASSERT_EQ(examples.size(), 652u);
  const QMap<int, QString> differences = readDifferences(readFile(QStringLiteral(PELORIN_MARKDOWN_DIFFERENCES)));
  ASSERT_FALSE(differences.isEmpty());
  int passed = 0;
  for (const Example& e : examples) {
    const auto nodes = kit::MessageMarkdown::parse(e.markdown);
    ASSERT_TRUE(nodes.has_value()) << e.number;
    const QString html = kit::markdown::test::renderHtml(*nodes);
    if (differences.contains(e.number)) {
      EXPECT_NE(html, e.html) << "example " << e.number << " (" << e.section.toStdString()
                              << ") passes now: drop it from the list of differences";
      continue;
    }
    EXPECT_EQ(html.toStdString(), e.html.toStdString())
        << "example " << e.number << " (" << e.section.toStdString() << ")\n"
        << e.markdown.toStdString();
    // Counts only unlisted examples, since listed ones have left the loop body by now.
    if (html == e.html) ++passed;
  }
  RecordProperty("passed", passed);
}
