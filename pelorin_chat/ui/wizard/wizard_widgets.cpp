/*
 * Paints and wires the small parts that wizard fields are made of. Marks and tap rows only report
 * clicks and leave the state to their owner; in the agreement both click paths end in _toggle,
 * which updates the mark, writes the bound value and then calls the listener. Formatted text takes
 * its look from the theme around it and is rebuilt when shown or when its palette or style
 * changes. The agreement holds its progress in _loading, _loadFailed and _body; _buildBody turns
 * these into a waiting, text or failure view, so they must be set before it is called.
 */
#include "ui/wizard/wizard_widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <qcoronetworkreply.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/rich_text/rich_paragraph.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "legacy/server_settings.h"
#include "services/desktop/windows_permissions.h"
#include "ui/wizard/wizard_controller.h"
#include "ui/wizard/wizard_field_rules.h"
#include "ui/wizard/wizard_html.h"
#include "utils/message_markdown.h"

namespace app::wizard {

namespace {

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}

enum class Tone { plain, muted, error, primary };

// A label in a role's style; its colour follows the theme it is shown in.
kit::StyledLabel* styledText(const QString& text, kit::StyledLabel::Role role, Tone tone, QWidget* parent) {
  // The custom role leaves the look to the callback, which reads the theme of the widget it is
  // given. Roles other than bodyLarge and bodySmall get the bodyMedium style.
  auto* label = new kit::StyledLabel(text, kit::StyledLabel::Role::custom);
  label->setParent(parent);
  label->setStyle([role, tone](const QWidget* w) {
    const kit::ThemeData theme = kit::ThemeData::of(w);
    kit::TextStyle s = role == kit::StyledLabel::Role::bodyLarge ? theme.text.bodyLarge
                       : role == kit::StyledLabel::Role::bodySmall ? theme.text.bodySmall
                                                                    : theme.text.bodyMedium;
    switch (tone) {
      case Tone::plain: s.color = theme.colors.onSurface; break;
      case Tone::muted: s.color = theme.colors.onSurfaceVariant; break;
      case Tone::error: s.color = theme.colors.error; break;
      case Tone::primary: s.color = QColor::fromRgba(kWizardPrimary); break;
    }
    return s;
  });
  return label;
}

// The agreement body's box: a thin rounded border in the outline-variant colour.
class BorderBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kit::ThemeData::of(this).colors.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the stroke in the outermost
    // pixels: at a width of 100 the path runs from 0.5 to 99.5 and covers columns 0 and 99.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

}  // namespace

WizardMark::WizardMark(Shape shape, bool checked, QWidget* parent) : QWidget(parent), _shape(shape), _checked(checked) {
  setFixedSize(20, 20);
  setCursor(Qt::PointingHandCursor);
}

// Does not emit toggled, so an owner can call it from its own toggled handler without starting a
// loop.
void WizardMark::setChecked(bool checked) {
  if (_checked == checked) return;
  _checked = checked;
  update();
}

void WizardMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = QColor::fromRgba(kWizardPrimary);
  const QColor outline = kit::ThemeData::of(this).colors.onSurfaceVariant;
  // With the fixed 20 px size this is the square from 2 to 18, which the offsets below rely on.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (_shape == Shape::radio) {
    p.setPen(QPen(_checked ? primary : outline, 2));
    p.setBrush(Qt::NoBrush);
    // One more pixel inwards, so that the outer half of the 2 px pen ends on the box edge: the
    // path has radius 7, the ring's outer edge radius 8.
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    if (_checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(primary);
      p.drawEllipse(box.center(), 4, 4);
    }
    return;
  }
  if (_checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(primary);
    p.drawRoundedRect(box, 3, 3);
    QPainterPath tick;
    // In widget coordinates the tick runs from (5.5, 10) down to (8.5, 14) and up to (15, 6).
    tick.moveTo(box.left() + 3.5, box.center().y());
    tick.lineTo(box.left() + 6.5, box.bottom() - 4);
    tick.lineTo(box.right() - 3, box.top() + 4);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    p.setPen(QPen(outline, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
  }
}

// Emits the opposite state but leaves _checked alone until setChecked is called. Letting go
// outside the mark cancels the click. The event stays accepted, so a surrounding WizardTapRow does
// not get the same release and toggle a second time.
void WizardMark::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit toggled(!_checked);
}

WizardMarkdownText::WizardMarkdownText(QString text, Style style, bool muted, bool requiredAsterisk, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(style), _muted(muted), _asterisk(requiredAsterisk) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setMouseTracking(true);
  rebuild();
}

// Defined here because the header only forward-declares RichParagraph, and the unique_ptr needs
// the full type to delete it.
WizardMarkdownText::~WizardMarkdownText() = default;

// Builds the whole paragraph anew from _text, so colours, asterisk and link callback stay fixed
// until the next call. The constructor has to call it too, as plainText, heightForWidth and
// painting use _paragraph without a null check.
void WizardMarkdownText::rebuild() {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const kit::TextStyle textStyle = _style == Style::bodyLarge ? theme.text.bodyLarge : theme.text.bodyMedium;
  const QColor color = _muted ? theme.colors.onSurfaceVariant : theme.colors.onSurface;
  kit::SpanStyle base;
  base.color = color;
  base.fontSize = textStyle.size;
  base.weight = textStyle.weight;
  MessageSpanCallbacks callbacks;
  // The callback is stored in the spans and starts a detached task, so it holds a guarded pointer
  // instead of a plain one.
  QPointer<WizardMarkdownText> self(this);
  callbacks.onLinkTap = [self](const kit::SpanLink& link) {
    if (self) fireAndForget(desktop::openLinkExternally(QPointer<QWidget>(self.data()), link.target), QStringLiteral("Wizard/openLink"));
  };
  kit::TextSpan root;
  root.children.push_back(MessageMarkdown::toTextSpan(wizardHtmlLinksToMarkdown(_text), base, withAlpha(color, 0.1),
                                                      color, QColor::fromRgba(kWizardPrimary), color,
                                                      withAlpha(color, 0.1), color, callbacks));
  if (_asterisk) {
    kit::TextSpan star;
    star.text = QStringLiteral(" *");
    star.style = base;
    star.style.color = theme.colors.error;
    root.children.push_back(star);
  }
  _paragraph = std::make_unique<kit::RichParagraph>(std::move(root), textStyle.font());
  updateGeometry();
  update();
}

QString WizardMarkdownText::plainText() const { return _paragraph->plainText(); }

void WizardMarkdownText::setRequiredAsterisk(bool on) {
  if (_asterisk == on) return;
  _asterisk = on;
  rebuild();
}

// Rounds up so that a fractional last line is not cut off, and lays out for at least 1 px even
// when asked about a width of 0 or less.
int WizardMarkdownText::heightForWidth(int w) const { return int(std::ceil(_paragraph->heightForWidth(std::max(1, w)))); }

QSize WizardMarkdownText::sizeHint() const { return {320, heightForWidth(320)}; }

void WizardMarkdownText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  _paragraph->layOut(width());
  _paragraph->paint(p, QPointF(0, 0));
}

void WizardMarkdownText::mouseReleaseEvent(QMouseEvent* event) {
  // Brings the lines to the current width before the hit test, so the click is matched against the
  // same line breaks that paintEvent draws.
  _paragraph->layOut(width());
  if (const std::optional<kit::SpanLink> link = _paragraph->linkAt(event->position())) {
    link->tap();
    return;
  }
  // Clicks beside a link go on to QWidget, which ignores them so that a parent widget can react.
  QWidget::mouseReleaseEvent(event);
}

// The theme is the window's: known once the text is placed in it.
void WizardMarkdownText::showEvent(QShowEvent* event) {
  rebuild();
  QWidget::showEvent(event);
}

void WizardMarkdownText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) rebuild();
  QWidget::changeEvent(event);
}

WizardFieldLabel::WizardFieldLabel(const QString& text, bool requiredError, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 4);
  row->setSpacing(0);
  auto* label = styledText(text, kit::StyledLabel::Role::bodyLarge, Tone::plain, this);
  // The label keeps its one line where it fits; a longer one wraps.
  label->setMinimumWidth(std::min(QFontMetrics(label->resolvedStyle().font()).horizontalAdvance(text) + 2, 240));
  row->addWidget(label, 0);
  _asterisk = styledText(QStringLiteral(" *"), kit::StyledLabel::Role::bodyLarge, Tone::error, this);
  row->addWidget(_asterisk, 0);
  row->addStretch(1);
  _asterisk->setVisible(requiredError);
}

void WizardFieldLabel::setRequiredError(bool on) { _asterisk->setVisible(on); }

// Reads the explicit hidden flag. isVisible would also be false while the label's window is not
// shown yet, and so would report no error for a form still being built.
bool WizardFieldLabel::requiredError() const { return !_asterisk->isHidden(); }

WizardFieldLabel* wizardFieldLabel(const std::optional<QString>& text, bool requiredError, QWidget* parent) {
  if (!text || text->isEmpty()) return nullptr;
  return new WizardFieldLabel(*text, requiredError, parent);
}

WizardTapRow::WizardTapRow(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

void WizardTapRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onTap) onTap();
}

WizardAgreement::WizardAgreement(Options options, QWidget* parent) : QWidget(parent), _o(std::move(options)) {
  _checked = _o.value && wizardCheckboxChecked(_o.value->text());
  // Brings the stored text to "1" or "0" at once, so the value is in that form even if the user
  // never clicks. onChanged is not called for this first write.
  if (_o.value) _o.value->setText(_checked ? QStringLiteral("1") : QStringLiteral("0"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const bool error = _o.errorText && !_o.errorText->isEmpty();
  // Null for an empty label, so later uses of _label test it first.
  _label = wizardFieldLabel(_o.label, error, this);
  if (_label) column->addWidget(_label);

  auto* border = new BorderBox(this);
  auto* borderLayout = new QVBoxLayout(border);
  borderLayout->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea(border);
  scroll->setObjectName(QStringLiteral("WizardAgreementBody"));
  // The body host follows the viewport's width, so long text wraps and scrolls only vertically.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _scroll = scroll;
  // The body shows on the page's own background.
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  _bodyHost = new QWidget;
  _bodyHost->setAutoFillBackground(false);
  auto* bodyLayout = new QVBoxLayout(_bodyHost);
  bodyLayout->setContentsMargins(11, 11, 11, 11);
  scroll->setWidget(_bodyHost);
  borderLayout->addWidget(scroll);
  column->addWidget(border);
  column->addSpacing(8);

  auto* row = new WizardTapRow(this);
  _row = row;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(8);
  _mark = new WizardMark(WizardMark::Shape::check, _checked, row);
  rowLayout->addWidget(_mark, 0, Qt::AlignTop);
  rowLayout->addWidget(styledText(_o.acceptanceCaption, kit::StyledLabel::Role::bodyMedium, Tone::plain, row), 1);
  // The row and the mark are children of this view, so their handlers cannot outlive the plain
  // this they capture.
  row->onTap = [this] { _toggle(!_checked); };
  connect(_mark, &WizardMark::toggled, this, [this](bool on) { _toggle(on); });
  column->addWidget(row);

  // A body address wins over an inline body. This comes last because _buildBody needs _bodyHost
  // and _scroll in place, and the task runs at once up to its first wait, which already draws the
  // waiting view.
  if (_o.bodyUrl && !_o.bodyUrl->isEmpty()) {
    fireAndForget(_loadBody(*_o.bodyUrl), QStringLiteral("WizardAgreement/load"));
  } else {
    _body = _o.inlineBody.value_or(QString());
    _buildBody();
  }
}

// Defined here because QNetworkAccessManager is an incomplete type in the header.
WizardAgreement::~WizardAgreement() = default;

// Shows an error only as the label's asterisk; without a label the text is just stored.
void WizardAgreement::setErrorText(const std::optional<QString>& error) {
  _o.errorText = error;
  if (_label) _label->setRequiredError(error && !error->isEmpty());
}

// Writes the value before calling onChanged, so a listener that reads the value sees the new
// state. Both happen even when the state did not change; only the mark update is skipped.
void WizardAgreement::_toggle(bool checked) {
  if (checked != _checked) {
    _checked = checked;
    _mark->setChecked(checked);
  }
  const QString text = _checked ? QStringLiteral("1") : QStringLiteral("0");
  if (_o.value) _o.value->setText(text);
  if (_o.onChanged) _o.onChanged(text);
}

// Takes the address by value, because the coroutine's frame must own it across the wait.
QCoro::Task<> WizardAgreement::_loadBody(QString url) {
  QPointer self(this);
  _loading = true;
  _loadFailed = false;
  _buildBody();
  // Only https bodies are fetched: Qt's network stack would also read
  // file: and qrc: addresses on this machine.
  const QUrl address(url);
  bool failed = address.scheme() != u"https" || !address.isValid();
  QString text;
  if (!failed) {
    // Created on the first request, so an agreement with an inline body never has a network
    // manager.
    if (!_network) _network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(address);
    request.setSslConfiguration(serverSettings().ssl());
    QNetworkReply* reply = _network->get(request);
    co_await reply;
    if (!self) {
      reply->deleteLater();
      co_return;
    }
    // Qt reports HTTP statuses such as 404 as errors too, so the body of an error page is not
    // taken for the agreement.
    failed = reply->error() != QNetworkReply::NoError;
    if (!failed) text = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
  }
  // Has to be cleared before _buildBody, which looks at _loading first and would draw the waiting
  // view again.
  _loading = false;
  _loadFailed = failed;
  if (!failed) _body = wizardHtmlToMarkdown(text);
  _buildBody();
  emit bodySettled();
}

void WizardAgreement::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _fitBodyHeight();
}

// Runs after each change of width or body, since both change the wrapped height. The layout's
// height includes its 11 px margins. With the 1 px border on each side, a width of 322 gives 320
// inside, and the cap of 218 makes the box 220 high: a content height of 150 is kept, 500 becomes
// 218 and scrolls.
void WizardAgreement::_fitBodyHeight() {
  const int inner = std::max(1, width() - 2);
  const int content = _bodyHost->layout()->hasHeightForWidth() ? _bodyHost->layout()->heightForWidth(inner)
                                                                 : _bodyHost->sizeHint().height();
  _scroll->setFixedHeight(std::min(content, 218));
}

void WizardAgreement::_buildBody() {
  QLayout* layout = _bodyHost->layout();
  // Deleting a layout item does not delete its widget, so both are deleted.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The old link, if there was one, has just been deleted with the other widgets.
  _browserLink = nullptr;
  if (_loading) {
    auto* spinner = styledText(QStringLiteral("…"), kit::StyledLabel::Role::bodyMedium, Tone::muted, _bodyHost);
    spinner->setObjectName(QStringLiteral("WizardAgreementLoading"));
    spinner->setContentsMargins(0, 24, 0, 24);
    layout->addWidget(spinner);
    _fitBodyHeight();
    return;
  }
  if (!_loadFailed) {
    // The flags mean muted text and no required asterisk.
    layout->addWidget(new WizardMarkdownText(_body, WizardMarkdownText::Style::bodyMedium, true, false, _bodyHost));
    _fitBodyHeight();
    return;
  }
  layout->addWidget(
      styledText(QStringLiteral("Не удалось загрузить соглашение"), kit::StyledLabel::Role::bodyMedium, Tone::muted,
                 _bodyHost));
  const QString url = _o.bodyUrl.value_or(QString());
  if (url.isEmpty()) {
    _fitBodyHeight();
    return;
  }
  auto* link = new WizardTapRow(_bodyHost);
  auto* linkLayout = new QHBoxLayout(link);
  linkLayout->setContentsMargins(0, 6, 0, 0);
  linkLayout->addWidget(
      styledText(QStringLiteral("Открыть в браузере"), kit::StyledLabel::Role::bodyMedium, Tone::primary, link));
  link->setCursor(Qt::PointingHandCursor);
  QPointer<WizardAgreement> self(this);
  // Keeps its own copy of the address and checks that the view still exists before opening it.
  link->onTap = [self, url] {
    if (self) fireAndForget(desktop::openLinkExternally(QPointer<QWidget>(self.data()), url), QStringLiteral("WizardAgreement/openInBrowser"));
  };
  _browserLink = link;
  layout->addWidget(link);
  _fitBodyHeight();
}

}  // namespace app::wizard
