// The message document: addresses, mention tokens and the recognisers, as
// tables of texts and the HTML of their trees.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "app_ui_kit/markdown/message_markdown.h"
#include "markdown_html.h"
#include "utils/message_markdown.h"
#include "utils/mention_parser.h"

using app::MentionMatch;
using app::MentionParser;
using app::MessageMarkdown;

namespace {
const QString kId = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA");
const QString kUnderscoreId = QStringLiteral("_bcdefghijklmnopqrstu_");

QString html(const QString& text) {
  const auto nodes = MessageMarkdown::parse(text);
  return nodes ? kit::markdown::test::renderHtml(*nodes) : QStringLiteral("(no list)");
}
QString link(const char* address) {
  return QStringLiteral("<a href=\"%1\" autolink=\"true\">%1</a>").arg(QString::fromUtf8(address));
}
QString p(const QString& inner) { return QStringLiteral("<p>") + inner + QStringLiteral("</p>\n"); }
}  // namespace

TEST(MessageDocument, AutoLinks) {
  struct Case {
    const char* in;
    QString out;
  } cases[] = {
      {"see www.example.com.", p("see " + link("www.example.com") + ".")},
      {"(https://x.example/a)", p("(" + link("https://x.example/a") + ")")},
      {"mail me@mail.example!", p("mail " + link("me@mail.example") + "!")},
      {"mailto:me@mail.example", p(link("mailto:me@mail.example"))},
      {"EXAMPLE.COM and shop.example.games/x?y", p(link("EXAMPLE.COM") + " and " + link("shop.example.games/x?y"))},
      {"site.xyzzy site.community a.b", p("site.xyzzy site.community a.b")},
      {"go to example.com:8080/x now", p("go to " + link("example.com:8080/x") + " now")},
      {"**www.x.com**", p("**" + link("www.x.com**"))},
      {"`www.x.com`", p("<code>www.x.com</code>")},
      {"\\www.x.com", p("\\" + link("www.x.com"))},
      {"tel:+1 555 123 word", p(link("tel:+1 555 123 ") + "word")},
      {"<https://x.example/a>", p("<a href=\"https://x.example/a\">https://x.example/a</a>")},
      {"[www.x.com](https://y.example)", p("<a href=\"https://y.example\">www.x.com</a>")},
      {"[text](www.x.com)", p("<a href=\"www.x.com\">text</a>")},
      {"https://x.example/*a*_b_", p(link("https://x.example/*a*_b_"))},
      {"```\nwww.x.com\n```", "<pre><code>www.x.com\n</code></pre>\n"},
      // Where a scheme's or "www."'s address stops: white space (ASCII, and
      // the Unicode space separators), "<", ">", "]", ")" and "}"; nothing
      // after the prefix is no address.
      {"HTTPS://X.example/a b", p(link("HTTPS://X.example/a") + " b")},
      {"www.x.com\u00a0next www.y.com\u2003z", p(link("www.x.com") + "\u00a0next " + link("www.y.com") + "\u2003z")},
      {"{ftp://x.example/a}", p("{" + link("ftp://x.example/a") + "}")},
      {"<www.x.com> [www.y.com]", p("&lt;" + link("www.x.com") + "&gt; [" + link("www.y.com") + "]")},
      {"www.x.com\u00e9\u00e8/\U0001F600 ok", p(link("www.x.com\u00e9\u00e8/\U0001F600") + " ok")},
      {"http:// x and www.\tx", p("http:// x and www.\tx")},
      {"xhttp://a.example", p("x" + link("http://a.example"))},
  };
  for (const Case& c : cases) EXPECT_EQ(html(QString::fromUtf8(c.in)).toStdString(), c.out.toStdString()) << c.in;
  // The target of a found address.
  EXPECT_EQ(kit::MessageMarkdown::normalizeHref(QStringLiteral("www.example.com")), u"https://www.example.com");
  EXPECT_EQ(kit::MessageMarkdown::normalizeHref(QStringLiteral("me@mail.example")), u"mailto:me@mail.example");
}

TEST(MessageDocument, MentionTokensStayWhole) {
  // An id may begin with "_": emphasis never takes it apart.
  EXPECT_EQ(html("@" + kUnderscoreId + " x_"), p("@" + kUnderscoreId + " x_"));
  EXPECT_EQ(html("_hi @" + kUnderscoreId + "_"), p("<em>hi @" + kUnderscoreId + "</em>"));
  EXPECT_EQ(html("**@" + kId + "**"), p("<strong>@" + kId + "</strong>"));
  // A token is "@" and exactly 22 id characters: a shorter run is no token,
  // a longer one's first 22 are.
  EXPECT_EQ(html("_@" + kUnderscoreId.left(21) + " x"), p("_@" + kUnderscoreId.left(21) + " x"));
  EXPECT_EQ(html("@" + kUnderscoreId + "_x_"), p("@" + kUnderscoreId + "<em>x</em>"));
  // The print document has no mention syntax.
  EXPECT_NE(kit::markdown::test::renderHtml(*kit::MessageMarkdown::parse("@" + kUnderscoreId + " x_")),
            p("@" + kUnderscoreId + " x_"));
}

// The renderer skips the address search where the cheap test rules an
// address out: the test must never miss one, and should rule out plain prose.
TEST(MessageDocument, AddressTestNeverMissesAnAddress) {
  const auto holdsAddress = [](const QString& t) { return MessageMarkdown::autoLinkPattern().match(t).hasMatch(); };
  for (const char* prose : {"Quoted: keep the release short", "ends here. More words follow here.", "3.14 and a.b",
                            "e.g. this, i.e. that", "a+b=c", "time 10:30", "no.tld.xyzzy"}) {
    EXPECT_FALSE(holdsAddress(QString::fromUtf8(prose))) << prose;
    EXPECT_FALSE(MessageMarkdown::mayHoldAddress(QString::fromUtf8(prose))) << prose;
  }
  // Texts pieced together from the parts of addresses, in every case.
  const char* const parts[] = {"http://", "HTTPS://", "ftp://", "www.", "WwW.", "mailto:", "TEL:", "tel:+7", "a", "Z",
                               "0", "_", "-", ".", "@", " ", ":", "/", "+", "com", "RU", "example", "\u00e9", "\u00a0",
                               ")", "<", "\n", "8080"};
  std::mt19937 random(35);
  int withAddress = 0;
  for (int i = 0; i < 20000; ++i) {
    QString text;
    for (int n = 1 + int(random() % 10); n > 0; --n) text += QString::fromUtf8(parts[random() % std::size(parts)]);
    if (!holdsAddress(text)) continue;
    ++withAddress;
    ASSERT_TRUE(MessageMarkdown::mayHoldAddress(text)) << text.toStdString();
  }
  EXPECT_GT(withAddress, 1000);  // the pieces make addresses often enough to test the rule
}

// The parser finds e-mail addresses without asking the pattern where it can:
// on texts pieced from the parts of addresses, in every case, its links are
// the pattern's matches, left to right ("+" stays single: "++" underlines).
TEST(MessageDocument, AddressesAreThePatternsMatches) {
  const char* const parts[] = {"a", "Z", "k", "s", "0", "-", ".", "a+", "@", " ", "mailto:", "TEL:", "com", "ex", "\u00e9"};
  std::mt19937 random(113);
  int withAddress = 0;
  for (int i = 0; i < 5000; ++i) {
    QString text;
    for (int n = 1 + int(random() % 12); n > 0; --n) text += QString::fromUtf8(parts[random() % std::size(parts)]);
    // Words around it keep the text from starting a list or ending in blanks.
    text = QStringLiteral("x ") + text + QStringLiteral(" x");
    QString expected;
    qsizetype from = 0;
    for (auto it = MessageMarkdown::autoLinkPattern().globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      QString address;
      QString tail;
      kit::MessageMarkdown::splitTrailingPunctuation(m.captured(0), &address, &tail);
      expected += text.mid(from, m.capturedStart(0) - from);
      expected += address.isEmpty() ? tail : link(address.toUtf8().constData()) + tail;
      from = m.capturedEnd(0);
      ++withAddress;
    }
    expected += text.mid(from);
    ASSERT_EQ(html(text).toStdString(), p(expected).toStdString()) << text.toStdString();
  }
  EXPECT_GT(withAddress, 500);
}

TEST(MessageDocument, PrintDocumentDoesNotLink) {
  EXPECT_EQ(kit::markdown::test::renderHtml(*kit::MessageMarkdown::parse(QStringLiteral("www.x.com"))), p("www.x.com"));
  EXPECT_EQ(html(QStringLiteral("www.x.com")), p(link("www.x.com")));
}

TEST(MentionParserTest, TokensAndBareIds) {
  auto walk = [](const QString& text, bool bare) {
    QStringList pieces;
    auto onMention = [&](const MentionMatch& m) {
      pieces << QStringLiteral("[%1,%2:%3]").arg(m.start).arg(m.end).arg(m.userId == kId ? QStringLiteral("id") : m.userId);
    };
    auto onText = [&](const QString& t) { pieces << t; };
    if (bare) MentionParser::walkBare(text, onMention, onText);
    else MentionParser::walk(text, onMention, onText);
    return pieces.join(u'|');
  };
  EXPECT_EQ(walk("@" + kId + "B", false), u"[0,23:id]|B");
  EXPECT_EQ(walk("x@" + kId, false), u"x|[1,24:id]");
  EXPECT_EQ(walk("", false), u"");
  EXPECT_EQ(walk("@" + kId, true), "@" + kId);
  EXPECT_EQ(walk(kId + "B", true), kId + "B");
  EXPECT_EQ(walk("(" + kId + ")", true), u"(|[1,23:id]|)");
}

TEST(MessageDocument, CardLinks) {
  EXPECT_EQ(MessageMarkdown::cardLinkUserId("pelorin://user-id=" + kId), kId);
  EXPECT_EQ(MessageMarkdown::cardLinkUserId("pelorin://card?user-id=" + kId), kId);
  EXPECT_EQ(MessageMarkdown::cardLinkUserId(QStringLiteral("https://other.example/card?user-id=x")), std::nullopt);
  EXPECT_EQ(MessageMarkdown::cardLinkUserId(QString()), std::nullopt);
}
