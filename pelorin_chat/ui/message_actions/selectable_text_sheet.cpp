/*
 * Builds the sheet for copying a part of a message. The text box is the source of the selection:
 * its signals lead to onSelectionChanged(), which stores anchor and position and decides whether
 * the copy button is enabled. A click on the button goes through copySelection() to the coroutine
 * copyAndClose(), which copies, shows the toast and closes the route. The copied part is cut out
 * of _text by cursor positions, so the box has to hold that same text.
 */
#include "ui/message_actions/selectable_text_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {


// The text box: keeps every drag that starts on it, so the sheet never moves.
class TextBox : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  // Qt passes an ignored mouse event on to the parent widget. Accepting it after the base class
  // has run ends the drag here, whatever the base class decided.
  void mouseMoveEvent(QMouseEvent* e) override {
    QPlainTextEdit::mouseMoveEvent(e);
    e->accept();
  }
  void mousePressEvent(QMouseEvent* e) override {
    QPlainTextEdit::mousePressEvent(e);
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QPlainTextEdit::mouseReleaseEvent(e);
    e->accept();
  }
};

}  // namespace

CopySelectionButton::CopySelectionButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(36, 36);
  setCursor(Qt::PointingHandCursor);
}

void CopySelectionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData t = kit::ThemeData::of(this);
  if (isEnabled()) {
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withAlpha(QColor(kit::kBrandBlue), 0.12));
    p.drawEllipse(QRectF(rect()));
  }
  kit::paintIcon(p, kit::Icon::copy, QRectF(8, 8, 20, 20), isEnabled() ? QColor(kit::kBrandBlue) : t.colors.disabled);
}

// Box and button are created without a parent; the layouts installed on the sheet adopt them, and
// the sheet then deletes them.
SelectableTextSheet::SelectableTextSheet(QString text, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _box(new TextBox), _copy(new CopySelectionButton) {
  const AppLocalizations t = textsFor(this);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->addWidget(new kit::StyledLabel(t.copyPartOfText(), kit::StyledLabel::Role::titleLarge), 1);
  _copy->setToolTip(t.copy());
  _copy->setEnabled(false);
  header->addWidget(_copy);
  column->addLayout(header);
  column->addSpacing(12);
  _box->setPlainText(_text);
  _box->setReadOnly(true);
  _box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _box->setContextMenuPolicy(Qt::NoContextMenu);
  _box->setFont(theme.text.bodyLarge.font());
  _box->setFrameShape(QFrame::NoFrame);
  _box->document()->setDocumentMargin(12);
  column->addWidget(_box, 1);
  // Connected after setPlainText(), so filling the box leaves _selection unset. Both signals may
  // fire for one change; the handler reads the whole state from the cursor, so a second run gives
  // the same result.
  connect(_box, &QPlainTextEdit::selectionChanged, this, [this] { onSelectionChanged(); });
  connect(_box, &QPlainTextEdit::cursorPositionChanged, this, [this] { onSelectionChanged(); });
  connect(_copy, &QAbstractButton::clicked, this, [this] { copySelection(); });
}

void SelectableTextSheet::showEvent(QShowEvent* e) {
  // The theme is known once the sheet stands in its window.
  const kit::ThemeData theme = kit::ThemeData::of(this);
  _box->setFont(theme.text.bodyLarge.font());
  _box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }")
                          .arg(kit::ListColors::item(this).name(QColor::HexArgb), theme.colors.onSurface.name(QColor::HexArgb),
                               theme.colors.outlineVariant.name(QColor::HexArgb)));
  QWidget::showEvent(e);
}

QSize SelectableTextSheet::sizeHint() const {
  const QWidget* w = window();
  const int cap = w ? int(w->height() * 0.8) : 600;
  // The 24 is the document margin of 12 above and below, the 2 the 1 px border at top and bottom.
  // In the sum below, 12, 12 and 16 are the column's top margin, the gap under the header and the
  // bottom margin. In a window 500 high the cap is 400.
  const int textH = int(kit::textHeight(_text, kit::ThemeData::of(this).text.bodyLarge, 400, 0)) + 24 + 2;
  return QSize(480, std::min(cap, 12 + 44 + 12 + textH + 16));
}

void SelectableTextSheet::select(int anchor, int position) {
  QTextCursor c = _box->textCursor();
  // The first call moves anchor and position together; KeepAnchor then moves just the position.
  // Setting the cursor raises the signals that update _selection and the button.
  c.setPosition(anchor);
  c.setPosition(position, QTextCursor::KeepAnchor);
  _box->setTextCursor(c);
}

void SelectableTextSheet::onSelectionChanged() {
  const QTextCursor c = _box->textCursor();
  _selection = Selection{c.anchor(), c.position()};
  _copy->setEnabled(selectedText().has_value());
  _copy->update();
}

std::optional<QString> SelectableTextSheet::selectedText() const {
  // A bare caret is stored with equal ends and counts as no selection here. A backwards one with
  // anchor 27 and position 15 gives from 15, to 27 and so 12 characters.
  if (!_selection || _selection->anchor < 0 || _selection->position < 0 || _selection->anchor == _selection->position)
    return std::nullopt;
  const int from = std::min(_selection->anchor, _selection->position);
  const int to = std::max(_selection->anchor, _selection->position);
  return _text.mid(from, to - from);
}

void SelectableTextSheet::copySelection() {
  const std::optional<QString> part = selectedText();
  if (!part) return;
  fireAndForget(copyAndClose(*part), QStringLiteral("SelectableTextSheet/copy"));
}

QCoro::Task<> SelectableTextSheet::copyAndClose(QString part) {
  // The sheet can be deleted while the copy is awaited, so `this` may be used afterwards only if
  // the guard still holds. The part is taken by value and lives in the coroutine's frame.
  QPointer<SelectableTextSheet> self(this);
  auto copying = kit::copyToClipboardWithToast(this, part, textsFor(this).copiedToClipboard());
  co_await copying;
  if (!self) co_return;
  kit::closeRoute(this);
}

QCoro::Task<> showSelectableTextSheet(QWidget* context, QString text) {
  kit::AppSheetOptions options;
  options.enableDrag = true;
  kit::Route* route = kit::openAppBottomSheet(context, [text](QWidget*) -> QWidget* { return new SelectableTextSheet(text); },
                                              options);
  auto closing = kit::awaitRouteDone(route);
  co_await closing;
}

}  // namespace app
