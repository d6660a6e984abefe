/*
 * Picks the composer of a chat screen and implements the plain one. Typed text is mirrored into
 * the shared input controller; Enter and the button both lead to send(), which empties the line,
 * tells the host and starts sendPlain(). That coroutine keeps the shared _sending flag up while
 * the app's call runs, and send() does nothing meanwhile. Drafts and dropped files pass through
 * the host's shared fields as well.
 */
#include "ui/chat_detail_screen/composer_slot.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {

namespace {

// A static local is built on first use, so a factory can be installed even during static
// initialisation.
ComposerFactory& installedFactory() {
  static ComposerFactory factory;
  return factory;
}

// The round send button of the plain composer.
class SendButton : public QAbstractButton {
 public:
  explicit SendButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
  QSize sizeHint() const override { return QSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? QColor(kit::kBrandBlue) : kit::ThemeData::of(this).colors.disabled);
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    // Around the centre (20, 20) of a 40 by 40 button the tip lies at (28, 20) and the notch of
    // the tail at (16, 20).
    QPainterPath arrow;
    const QPointF c = QRectF(rect()).center();
    arrow.moveTo(c.x() - 7, c.y() - 7);
    arrow.lineTo(c.x() + 8, c.y());
    arrow.lineTo(c.x() - 7, c.y() + 7);
    arrow.lineTo(c.x() - 4, c.y());
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
  }
};

// chatId and text are taken by value because the coroutine outlives the caller's locals once it
// suspends.
QCoro::Task<> sendPlain(QPointer<PlainComposer> composer, ComposerHost* host, QString chatId, QString text) {
  ChatScreenFields& f = host->fields();
  f._sending = true;
  auto send = host->app().sendMessage(chatId, text);
  const ErrorText error = co_await send;
  // The composer is tested first, so the raw host pointer is not touched when the composer was
  // destroyed during the wait.
  if (!composer || !host->mounted()) co_return;
  // Cleared before the error is looked at, so a failed send lets the next one through too.
  host->fields()._sending = false;
  if (error) qInfo().noquote() << "[ChatDetail] send failed:" << *error;
}

}  // namespace

void installComposerFactory(ComposerFactory factory) { installedFactory() = std::move(factory); }

ChatComposerArea* makeComposer(ComposerHost& host, QWidget* parent) {
  if (installedFactory()) {
    // A factory may return null to decline; the plain composer is then used.
    if (ChatComposerArea* made = installedFactory()(host, parent)) return made;
  }
  return new PlainComposer(host, parent);
}

PlainComposer::PlainComposer(ComposerHost& host, QWidget* parent) : ChatComposerArea(parent), _host(host) {
  _edit = new QLineEdit(this);
  _edit->setObjectName(QStringLiteral("PlainComposerInput"));
  _edit->setFrame(false);
  _edit->setPlaceholderText(textsFor(this).writeMessage());
  _send = new SendButton(this);
  _send->setObjectName(QStringLiteral("PlainComposerSend"));
  connect(_edit, &QLineEdit::returnPressed, this, &PlainComposer::send);
  connect(_send, &QAbstractButton::clicked, this, &PlainComposer::send);
  // textChanged also fires for setText() and clear(), so applied drafts and the emptying in send()
  // reach the controller too. The cursor is passed as both ends, meaning no selection.
  connect(_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (MentionEditingController* input = _host.fields()._inputController) {
      input->setValue(text, _edit->cursorPosition(), _edit->cursorPosition());
    }
  });
}

void PlainComposer::send() {
  // Copied before clear() empties the line. Trimming serves the emptiness test alone: " hi " is
  // sent with its blanks.
  const QString text = _edit->text();
  if (text.trimmed().isEmpty() || _host.fields()._sending) return;
  _edit->clear();
  _host.ownMessageAdded();
  fireAndForget(sendPlain(this, &_host, _host.fields().chatId, text), QStringLiteral("ChatDetail/send"));
}

void PlainComposer::focusInput() { _edit->setFocus(Qt::OtherFocusReason); }

void PlainComposer::applyPendingDraft() {
  const ChatDraft& draft = _host.fields()._pendingDraft;
  // An empty draft leaves the line as it is instead of wiping it.
  if (!draft.text.isEmpty()) _edit->setText(draft.text);
}

void PlainComposer::flushDraft(bool) {}

void PlainComposer::filesDropped(const QStringList& paths) {
  if (!paths.isEmpty()) _host.fields()._attachFile = paths.first();
}

void PlainComposer::resizeEvent(QResizeEvent*) {
  const int h = height();
  _send->setGeometry(width() - 8 - 40, (h - 40) / 2, 40, 40);
  // At 320 by 56 the button starts at x 272 and the input spans 16 to 264, leaving a gap of 8.
  // Below a width of 72 the input shrinks to zero, not to a negative width.
  _edit->setGeometry(16, (h - 36) / 2, std::max(0, width() - 16 - 56), 36);
}

void PlainComposer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.fillRect(rect(), theme.colors.surface);
  p.fillRect(QRect(0, 0, width(), 1), kit::ListColors::separator(this));
  QPalette pal = _edit->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, theme.colors.onSurface);
  pal.setColor(QPalette::PlaceholderText, kit::ListColors::secondary(this));
  // Colours are taken from the theme at each paint, but set only when they differ, since
  // setPalette() itself asks for a repaint.
  if (_edit->palette() != pal) _edit->setPalette(pal);
}

}  // namespace app
