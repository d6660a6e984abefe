/*
 * Builds a scrolling page of cards from one list of examples, where each card shows a markdown
 * source as text and the same string rendered. markdownHelpExamples makes the list, the
 * MarkdownHelpScreen constructor turns each entry into a card, and BubblePreview paints the
 * rendered half. All of it is created in the constructor, with texts, theme and colours looked up
 * through the parent at that moment.
 */
#include "ui/chat/markdown_help_screen.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/rich_text/rich_paragraph.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat/composer_text_parts.h"
#include "utils/message_markdown.h"

namespace app {

namespace {

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}

// A source rendered as a received bubble shows it: on white or 0xFF1F1F1F.
class BubblePreview : public QWidget {
 public:
  // The order matters: the text colour is derived from the fill, and the quote colours from the
  // text colour, before the source is parsed. The paragraph is built once and kept; only its
  // layout depends on the width.
  BubblePreview(const QString& source, bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {
    _fill = dark ? QColor::fromRgba(0xFF1F1F1F) : QColor(Qt::white);
    _text = kit::BubbleColors::bubbleTextColor(_fill);
    const MessageQuoteChrome quote = MessageMarkdown::quoteChromeForBubble(dark, _text);
    kit::SpanStyle base;
    base.color = _text;
    base.fontSize = 15;
    _paragraph = std::make_unique<kit::RichParagraph>(
        MessageMarkdown::toTextSpan(source, base, withAlpha(_text, 0.10), _text, QColor::fromRgba(0xFF326AFB), quote.bar,
                                    quote.fill, quote.text),
        font());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  // This widget has no layout of its own, so it has to tell the card's layout itself that its
  // height follows its width.
  bool hasHeightForWidth() const override { return true; }
  // The 24 is the padding of 12 on the left and right, the 20 that of 10 above and below, as in
  // paintEvent. At width 320 the text is measured at 296; below 64 it is measured at the minimum
  // of 40. Rounding up keeps the last line from being cut.
  int heightForWidth(int w) const override { return int(std::ceil(_paragraph->heightForWidth(std::max(40, w - 24)))) + 20; }
  QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    // Uses the same width formula as heightForWidth, so the lines painted are the lines that were
    // measured.
    _paragraph->layOut(std::max(40, width() - 24));
    p.setPen(_text);
    _paragraph->paint(p, QPointF(12, 10));
  }

 private:
  bool _dark;
  QColor _fill;
  QColor _text;
  std::unique_ptr<kit::RichParagraph> _paragraph;
};

}  // namespace

// Most entries use the translated name as their own sample text: a bold title of "Bold" gives the
// source "**Bold**". The order here is the order of the cards and of both view lists.
QList<FormatExample> markdownHelpExamples(const AppLocalizations& t) {
  const QString fence = QStringLiteral("```");
  return {
      {t.formatBold(), "**" + t.formatBold() + "**"},
      {t.formatItalic(), "_" + t.formatItalic() + "_"},
      {t.formatUnderline(), "++" + t.formatUnderline() + "++"},
      {t.formatStrike(), "~~" + t.formatStrike() + "~~"},
      {t.formatCode(), QStringLiteral("`code()`")},
      {t.formatCodeBlock(), fence + QStringLiteral("\ncode block\n") + fence},
      {t.formatQuote(), "> " + t.formatQuote()},
      {t.formatLink(), "[" + t.formatLink() + "](https://example.com)"},
      {t.formatHeading(), "# " + t.formatHeading()},
      {t.formatBulletedList(), QStringLiteral("- 1\n- 2\n  - 2.1")},
      {t.formatNumberedList(), QStringLiteral("1. 1\n2. 2")},
      {t.formatTaskList(), "- [ ] " + t.formatTaskListTodo() + "\n- [x] " + t.formatTaskListDone()},
      {t.formatHorizontalRule(), QString::fromUtf8("\xE2\x80\x94\n\n---\n\n\xE2\x80\x94")},
      {t.formatTable(), QStringLiteral("| A | B |\n| --- | --- |\n| 1 | 2 |")},
  };
}

MarkdownHelpScreen::MarkdownHelpScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("markdown_help_screen"));
  setAutoFillBackground(true);
  const AppLocalizations& t = textsFor(parent);
  const kit::ThemeData theme = kit::ThemeData::of(parent);
  const QColor body = theme.colors.onSurface;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QWidget* bar = screenTitleBar(this, t.markdownHelpTitle(), nullptr);
  column->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The list takes the viewport's width, which is what makes the labels and previews wrap instead
  // of running off to the side.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(16, 12, 16, 24);
  rows->setSpacing(16);
  auto* intro = new QLabel(t.markdownHelpIntro(), list);
  intro->setWordWrap(true);
  QPalette introPalette = intro->palette();
  introPalette.setColor(QPalette::WindowText, withAlpha(body, 0.70));
  intro->setPalette(introPalette);
  rows->addWidget(intro);

  QFont mono(QStringLiteral("monospace"));
  // Where no font has the family name asked for, the hint makes font matching look for a
  // fixed-width one.
  mono.setStyleHint(QFont::Monospace);
  for (const FormatExample& example : markdownHelpExamples(t)) {
    auto* card = new QFrame(list);
    card->setObjectName(QStringLiteral("markdown_help_card"));
    card->setAutoFillBackground(true);
    QPalette cardPalette = card->palette();
    cardPalette.setColor(QPalette::Window, kit::AppKitTheme::of(parent).item);
    card->setPalette(cardPalette);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->setSpacing(8);
    auto* name = new QLabel(example.title, card);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    inner->addWidget(name);
    // The source, selectable so that it can be copied; the line height 1.35.
    auto* source = new QLabel(card);
    source->setTextFormat(Qt::RichText);
    // Escaping comes first, since the <br> tags would otherwise be escaped as well. The pre-wrap
    // style keeps leading spaces, such as the two before "- 2.1" in the nested list.
    source->setText(QStringLiteral("<div style=\"line-height:135%;white-space:pre-wrap\">%1</div>")
                        .arg(example.source.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    source->setFont(mono);
    source->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    source->setAutoFillBackground(true);
    source->setMargin(8);
    QPalette sourcePalette = source->palette();
    sourcePalette.setColor(QPalette::Window, withAlpha(theme.colors.primary, 0.08));
    source->setPalette(sourcePalette);
    // The label's own text is HTML, so the plain source is kept beside it as a property.
    source->setProperty("source", example.source);
    inner->addWidget(source);
    auto* preview = new BubblePreview(example.source, theme.isDark(), card);
    inner->addWidget(preview);
    // Both lists grow together, so one index means the same example in each.
    _sources << source;
    _previews << preview;
    rows->addWidget(card);
  }
  rows->addStretch();
  // The list was made without a parent; the scroll area takes ownership of it here.
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
}

void openMarkdownHelp(QWidget* context) {
  // The screen gets the widget passed to the callback as its parent, so texts and theme are looked
  // up from that one and not from context.
  kit::openAppScreen(context, [](QWidget* c) -> QWidget* { return new MarkdownHelpScreen(c); });
}

}  // namespace app
