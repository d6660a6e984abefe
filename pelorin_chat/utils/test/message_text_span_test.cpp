// The span tree of message text, as a table of texts and a compact form of
// their trees (texts, styles against the base, links and boxes; no pixels).
#include <gtest/gtest.h>

#include "app_ui_kit/rich_text/text_boxes.h"
#include "testing/mention_ids.h"
#include "utils/links/pelorin_links.h"
#include "utils/message_markdown.h"

using app::MessageMarkdown;
using app::MessageSpanCallbacks;
using kit::TextSpan;
using kit::SpanStyle;

namespace {

using testing_support::kAnnUserId;
using testing_support::kUnknownUserId;
const QColor kText(0x11, 0x11, 0x11), kLink(0x32, 0x6A, 0xFB), kCode(0x22, 0x22, 0x22);

SpanStyle base(std::optional<qreal> size = 16) {
  SpanStyle s;
  s.color = kText;
  s.fontSize = size;
  return s;
}

QString describe(const TextSpan& span, const SpanStyle& parent, const SpanStyle& base);

QString flags(const SpanStyle& s, const SpanStyle& base) {
  QStringList f;
  if (s.weight != base.weight) f << (s.weight == 700 ? QStringLiteral("b") : QStringLiteral("w%1").arg(*s.weight));
  if (s.italic.value_or(false)) f << QStringLiteral("i");
  if (s.lineThrough.value_or(false)) f << QStringLiteral("s");
  if (s.underline.value_or(false) && s.color != kLink) f << QStringLiteral("u");
  if (s.family == u"monospace") f << QStringLiteral("mono");
  if (s.fontSize != base.fontSize) f << QString::number(s.fontSize.value_or(0));
  return f.isEmpty() ? QString() : u'{' + f.join(u',') + u'}';
}

QString describeBox(const kit::InlineBox& box, const SpanStyle& style) {
  if (auto* q = dynamic_cast<const kit::QuoteBox*>(&box)) return "<quote " + describe(q->content(), {}, q->content().style) + ">";
  if (auto* c = dynamic_cast<const kit::CodeBlockBox*>(&box)) return "<pre " + c->code() + ">";
  if (dynamic_cast<const kit::RuleBox*>(&box)) return QStringLiteral("<hr>");
  if (auto* l = dynamic_cast<const kit::ListBox*>(&box)) {
    QStringList rows;
    for (const auto& r : l->rows()) {
      QStringList parts;
      for (const TextSpan& p : r.body) parts << describe(p, style, style);
      rows << r.marker + u':' + parts.join(u'/');
    }
    return "<list " + rows.join(QStringLiteral(" ; ")) + ">";
  }
  if (auto* t = dynamic_cast<const kit::TableBox*>(&box)) {
    static const char* const kAlign[] = {"", "L", "C", "R"};
    QStringList head, rows, align;
    for (const auto& a : t->alignments()) align << QString::fromLatin1(kAlign[int(a)]);
    for (const TextSpan& c : t->header()) head << describe(c, style, style);
    for (const auto& r : t->rows()) {
      QStringList cells;
      for (const TextSpan& c : r) cells << describe(c, style, style);
      rows << cells.join(u',');
    }
    return "<table " + align.join(u',') + " [" + head.join(u',') + "] " + rows.join(QStringLiteral(" ; ")) + ">";
  }
  return QStringLiteral("<?>");
}

// Leaves joined by "|": text with its flags, "⏎" for a line feed, links as
// text=>target, boxes in angle brackets.
QString describe(const TextSpan& span, const SpanStyle& parent, const SpanStyle& base) {
  const SpanStyle style = parent.merge(span.style);
  QStringList out;
  if (span.box) {
    out << describeBox(*span.box, style);
  } else if (!span.text.isEmpty()) {
    QString t = span.text;
    t.replace(u'\n', QStringLiteral("⏎"));
    t += flags(style, base);
    if (span.link) t += "=>" + span.link->target + (span.link->handWritten ? QStringLiteral("(md)") : QString());
    out << t;
  }
  for (const TextSpan& c : span.children) {
    const QString d = describe(c, style, base);
    if (!d.isEmpty()) out << d;
  }
  return out.join(u'|');
}

MessageSpanCallbacks builders() {
  MessageSpanCallbacks cb;
  auto pill = [](const QString& kind) {
    return [kind](const QString& id, const SpanStyle&) -> std::optional<TextSpan> {
      if (id != kAnnUserId) return std::nullopt;
      return TextSpan::ofText("[" + kind + " Ann]");
    };
  };
  cb.mentionSpanBuilder = pill(QStringLiteral("mention"));
  cb.cardLinkSpanBuilder = pill(QStringLiteral("card"));
  cb.onLinkTap = [](const kit::SpanLink&) {};
  return cb;
}

TextSpan render(const QString& text, const MessageSpanCallbacks& cb = {}, const SpanStyle& style = base()) {
  return MessageMarkdown::toTextSpan(text, style, QColor(0, 0, 0, 25), kCode, kLink, Qt::magenta, Qt::cyan, Qt::darkMagenta, cb);
}
QString tree(const QString& text, const MessageSpanCallbacks& cb = {}, const SpanStyle& style = base()) {
  return describe(render(text, cb, style), {}, style);
}
QString u8(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(MessageTextSpan, TreeOfEachForm) {
  const QString card = app::pelorinCallingCardUniversalUrl(kAnnUserId);
  const QString noCard = app::pelorinCallingCardUniversalUrl(kUnknownUserId);
  struct Case {
    QString in;
    QString out;
    bool withBuilders = false;
  } cases[] = {
      {"", ""},
      {"**bold** _it_ ~~gone~~ ++under++ `x < y`", "bold{b}| |it{i}| |gone{s}| |under{u}| |x < y{mono}"},
      // Paragraphs, lines of one paragraph, a hard break.
      {"one\n\ntwo", "one|⏎|⏎{8}|two"},
      {"one\ntwo", "one|⏎|⏎{4}|two"},
      {"one\\\ntwo", "one|⏎|two"},
      {"# Big\nsmall", "Big{b,20.8}|⏎|⏎{8}|small"},
      {"### Three", "Three{b,17.6}"},
      // Lists: check boxes without bullets, numbering from "start", ")" shown as ".".
      {"- [x] done\n- [ ] open", u8("<list :☑ |done ; :☐ |open>")},
      {"3. a\n4. b", "<list 3.:a ; 4.:b>"},
      {"1) a", "<list 1.:a>"},
      {"- a\n  - b\n    - c\n      - d",
       u8("<list •:a/<list ◦:b/<list ▪:c/<list •:d>>>>")},
      // A code block and a quote inside a list item come out as inline text.
      {"- ```\n  code\n  ```\n- > quoted", "<list •:code⏎{mono} ; •:quoted>"},
      {"> *q*\n>\n> r", "<quote q{i}|⏎|⏎{8}|r>"},
      {"```\nlet a = 1;\n```", "<pre let a = 1;\n>"},
      {"a\n\n---\n\nb", "a|⏎|⏎{8}|<hr>|⏎|⏎{8}|b"},
      // Links: empty text shows the target, inner formatting is not kept.
      {"[](https://x.example/a)", "https://x.example/a=>https://x.example/a(md)"},
      {"[**b** c](https://x.example/a)", "b c=>https://x.example/a(md)"},
      {"see www.x.com, then", "see |www.x.com=>https://www.x.com|, then"},
      {"call +7 (900) 000-00-00 now", "call |+7 (900) 000-00-00=>tel:+79000000000| now"},
      // Without builders tokens, bare ids and card links stay text or links.
      {"@" + kAnnUserId + " " + kAnnUserId, "@" + kAnnUserId + " " + kAnnUserId},
      {card, card + "=>" + card},
      // With builders: pills, or the text as written when a builder gives none.
      {"hi @" + kAnnUserId + " @" + kUnknownUserId, "hi |[mention Ann]| |@" + kUnknownUserId, true},
      {"id " + kAnnUserId + " and " + kUnknownUserId, "id |[card Ann]| and |" + kUnknownUserId, true},
      {card + ".", "[card Ann]|.", true},
      {noCard, noCard + "=>" + noCard, true},
      {"[Ann](" + card + ")", "Ann=>" + card + "(md)", true},
      // Tables: extra body cells widen the header, colons set alignment.
      {"| a | b |\n|:-:|--:|\n| 1 | 2 | 3 |", "<table C,R, [a{b},b{b},] 1,2,3>"},
  };
  for (const Case& c : cases) {
    const MessageSpanCallbacks cb = c.withBuilders ? builders() : MessageSpanCallbacks{};
    EXPECT_EQ(tree(c.in, cb).toStdString(), c.out.toStdString()) << c.in.toStdString();
  }
}

TEST(MessageTextSpan, StylesOfHeadingsLinksAndCode) {
  // A heading in a style without a size is only bold.
  const TextSpan heading = render(QStringLiteral("# Title"), {}, base(std::nullopt));
  EXPECT_EQ(describe(heading, {}, base(std::nullopt)), u"Title{b}");

  // A link: the link colour, underlined in it; a tap when a callback is given.
  QString tapped;
  MessageSpanCallbacks cb;
  cb.onLinkTap = [&](const kit::SpanLink& l) { tapped = l.target; };
  const TextSpan linked = render(QStringLiteral("go www.x.com"), cb);
  const TextSpan& link = linked.children.at(1);
  ASSERT_TRUE(link.link);
  EXPECT_EQ(link.style.color, kLink);
  EXPECT_EQ(link.style.decorationColor, kLink);
  EXPECT_TRUE(link.style.underline.value_or(false));
  link.link->tap();
  EXPECT_EQ(tapped, u"https://www.x.com");
  // Without the callback the link is drawn but does nothing.
  EXPECT_FALSE(render(QStringLiteral("www.x.com")).children.at(0).link->tappable());

  // Inline code: the code colour on the code background.
  const TextSpan code = render(QStringLiteral("`c`")).children.at(0);
  EXPECT_EQ(code.style.color, kCode);
  EXPECT_EQ(code.style.background, QColor(0, 0, 0, 25));

  // A quote's text in the quote text colour, its box in the bar and fill colours.
  const TextSpan quote = render(QStringLiteral("> q")).children.at(0);
  auto* box = dynamic_cast<const kit::QuoteBox*>(quote.box.get());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->barColor(), QColor(Qt::magenta));
  EXPECT_EQ(box->fillColor(), QColor(Qt::cyan));
  EXPECT_EQ(box->content().style.color, QColor(Qt::darkMagenta));
}

TEST(MessageTextSpan, QuoteChromeForBubble) {
  const app::MessageQuoteChrome light = MessageMarkdown::quoteChromeForBubble(false, Qt::black);
  const app::MessageQuoteChrome dark = MessageMarkdown::quoteChromeForBubble(true, Qt::white);
  EXPECT_NEAR(light.text.redF(), 0xAB / 255.0 * 0.10, 0.01);
  EXPECT_NEAR(dark.text.greenF(), 1 - (1 - 0x23 / 255.0) * 0.14, 0.01);
  EXPECT_NEAR(light.bar.alphaF(), 0.6, 0.01);
  EXPECT_NEAR(dark.bar.alphaF(), 0.7, 0.01);
  EXPECT_NEAR(light.fill.alphaF(), 0.10, 0.01);
  EXPECT_NEAR(dark.fill.alphaF(), 0.16, 0.01);
  EXPECT_EQ(dark.bar.rgb(), QColor(0xAB, 0x23, 0xD8).rgb());
}
