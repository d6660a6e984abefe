/*
 * Signs a user in through a QR code: createTask gets a request from the API, refresh draws it, and
 * listenPush opens a hub that can deliver a confirmation code or a rejection. Codes from the push
 * and from the text field both end in validate, which gives the user id to the token callback.
 * _phase selects one of three stacked pages, and each change of phase, error or busy state is
 * followed by refresh. The coroutines hold a QPointer because the page can be destroyed while they
 * wait. stopHub ends the connection before a new request, on success, on rejection and on
 * destruction.
 */
#include "ui/face_verification/qr_login_page.h"
#include "ui/face_verification/qr_login_push.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QUrlQuery>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "domain/push/signalr_service.h"
#include "errors/api_error.h"
#include "hub_connection.h"
#include "legacy/registry_access.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "server_settings.h"
#include "ui/people/qr_code.h"
#include "ui/sign_in/sign_in_redaction.h"
#include "utils/links/pelorin_links.h"

namespace app {

namespace {

constexpr int kQrSide = 232;
// Equal to kQrSide + 24, the side of the white square around the code, so the entry row lines up
// with it. Change the two together.
constexpr int kCodeBlockWidth = 256;
constexpr QRgb kAccentBlue = kit::kBrandBlue;
// Compared with the "what" part of a push; a match ends the request as denied.
const QString kRejectMessage = QStringLiteral("host-app-did-reject-request");

bool isDarkTheme(const QWidget* w) { return kit::ThemeData::of(w).isDark(); }
QColor foregroundOf(const QWidget* w) {
  return isDarkTheme(w) ? QColor(Qt::white) : kit::ListItemTextColors::itemText(w);
}
QColor progressColorOf(const QWidget* w) { return isDarkTheme(w) ? QColor(Qt::white) : QColor::fromRgba(kAccentBlue); }

// A turning spinner while shown.
class Spinner : public QWidget {
 public:
  // The colour is a function called at each paint, so a theme change shows on the next frame
  // without telling the spinner.
  Spinner(int side, std::function<QColor(const QWidget*)> color, QWidget* parent = nullptr)
      : QWidget(parent), _color(std::move(color)) {
    setFixedSize(side, side);
    _turn.setStartValue(0.0);
    _turn.setEndValue(1.0);
    _turn.setDuration(1200);
    // Loops without end, 1200 ms a turn; hideEvent is what stops it, so a hidden page causes no
    // repaints.
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  void showEvent(QShowEvent*) override { _turn.start(); }
  void hideEvent(QHideEvent*) override { _turn.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the width but at least 2: side 36 gives 3, side 16 would give 1.33 and so gets
    // 2. The arc is inset by the same amount, which keeps the stroke inside the widget.
    const qreal stroke = std::max(2.0, width() / 12.0);
    kit::paintSpinner(p, QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke), _color(this),
                      _turn.currentValue().toReal(), stroke);
  }

 private:
  std::function<QColor(const QWidget*)> _color;
  QVariantAnimation _turn;
};

// The 36 px submit circle: an upward arrow, or a spinner while validating.
class SubmitCircle : public QAbstractButton {
 public:
  explicit SubmitCircle(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("QrLoginSubmit"));
    _spinner = new Spinner(16, [](const QWidget*) { return QColor(Qt::white); }, this);
    // Centres 16 px in 36 px: (36 - 16) / 2 = 10.
    _spinner->move(10, 10);
    _spinner->hide();
  }
  void setBusy(bool busy) {
    _spinner->setVisible(busy);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withAlpha(QColor::fromRgba(kAccentBlue), isEnabled() ? 1.0 : 0.35));
    p.drawEllipse(QRectF(rect()));
    // Arrow and spinner share the centre, so the arrow is left out while the spinner shows.
    if (_spinner->isVisible()) return;
    QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = QRectF(rect()).center();
    // With the centre at (18, 18) the shaft runs from y 25 up to 11, and the head joins (12, 17)
    // and (24, 17) at the tip (18, 11).
    p.drawLine(QPointF(c.x(), c.y() + 7), QPointF(c.x(), c.y() - 7));
    p.drawPolyline(QPolygonF({QPointF(c.x() - 6, c.y() - 1), QPointF(c.x(), c.y() - 7), QPointF(c.x() + 6, c.y() - 1)}));
  }

 private:
  Spinner* _spinner;
};

// The 56 px icon of an ended request: no entry (declined) or a QR code (error).
class EndedIcon : public QWidget {
 public:
  explicit EndedIcon(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(56, 56); }
  void setDenied(bool denied) {
    _denied = denied;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = kit::withAlpha(foregroundOf(this), 0.54);
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    if (_denied) {
      // A disc with the bar cut out of it.
      QPainterPath disc;
      disc.addEllipse(box);
      QPainterPath bar;
      bar.addRoundedRect(QRectF(box.left() + 9, box.center().y() - 3.5, box.width() - 18, 7), 2, 2);
      // The bar is cut from the path instead of painted over it, so whatever lies behind the
      // widget shows through and no background colour is needed.
      p.fillPath(disc.subtracted(bar), color);
      return;
    }
    // Three finder squares and a few modules.
    QPen pen(color, 3.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The box is 46 px wide after the inset, so a finder square measures about 16.6 px.
    const qreal s = box.width() * 0.36;
    for (const QPointF corner : {box.topLeft(), QPointF(box.right() - s, box.top()), QPointF(box.left(), box.bottom() - s)}) {
      // Half of the 3.5 px pen: the stroke is centred on its line, so this inset puts its outer
      // edge on the square's edge.
      p.drawRect(QRectF(corner, QSizeF(s, s)).adjusted(1.75, 1.75, -1.75, -1.75));
      p.fillRect(QRectF(corner, QSizeF(s, s)).adjusted(s * 0.33, s * 0.33, -s * 0.33, -s * 0.33), color);
    }
    const qreal m = s * 0.3;
    // The fourth corner has no finder square; four small modules fill the corners of the same
    // area.
    const QPointF inner(box.right() - s, box.bottom() - s);
    p.fillRect(QRectF(inner, QSizeF(m, m)), color);
    p.fillRect(QRectF(inner + QPointF(s - m, 0), QSizeF(m, m)), color);
    p.fillRect(QRectF(inner + QPointF(0, s - m), QSizeF(m, m)), color);
    p.fillRect(QRectF(inner + QPointF(s - m, s - m), QSizeF(m, m)), color);
  }

 private:
  bool _denied = false;
};

// The real hub: the SignalR connection that the push services build.
class SignalRQrLoginHub : public QrLoginHub {
 public:
  explicit SignalRQrLoginHub(const QString& url) {
    _hub = SignalRService::buildSignalRHub(url, registry::get<Clock>(), serverSettings().ssl());
  }
  // Releasing passes the connection to the event loop, which deletes it after the running handler
  // has returned.
  ~SignalRQrLoginHub() override {
    // Its handlers may be on the stack when the page drops it.
    if (_hub) _hub.release()->deleteLater();
  }
  void onMessage(std::function<void(const nlohmann::json&)> handler) override {
    _hub->on(QStringLiteral("message"), std::move(handler));
  }
  // An empty result means connected, otherwise it is the error text. After the wait only a local
  // is read, so this function does not depend on the hub object still being there.
  QCoro::Task<QString> start() override {
    auto starting = signalr::startHub(*_hub);
    QString error = co_await std::move(starting);
    co_return error;
  }
  void stop() override { _hub->stop(); }

 private:
  std::unique_ptr<signalr::HubConnection> _hub;
};

}  // namespace

// The endpoint id is percent-encoded because it is a query value: a raw "&" or "#" in it would cut
// it short.
QString qrLoginHubUrl(const QrLoginTask& task) {
  return serverSettings().endpointUrl(u"/hub/apps") + QStringLiteral("?session-id=") +
         QString::fromLatin1(QUrl::toPercentEncoding(task.pushEndpointId()));
}

// Names the request by its id alone, so 7 gives sso-qr-[redacted]-7. The endpoint id, which is the
// session id in the hub address, stays out of the log.
QString qrLoginEndpointForLog(const QrLoginTask& task) {
  return QStringLiteral("sso-qr-[redacted]-") + QString::number(task.requestId);
}

// With nothing set, the page uses the services' API for the task, its own localized instruction
// and no link.
QrLoginPageDelegate QrLoginPageDelegate::standard() { return QrLoginPageDelegate{}; }

QrLoginPageDelegate QrLoginPageDelegate::hv(const AppLocalizations& texts) {
  QrLoginPageDelegate d;
  d.createTask = []() -> QCoro::Task<QrLoginTask> { return registry::get<HvLoginApi>().createTask(); };
  d.instruction = texts.hvLoginInstruction();
  d.tapLinkLabel = texts.hvLoginOpenHere();
  d.tapLinkUri = [](const QrLoginTask& task) -> std::optional<QUrl> {
    return QUrl(QStringLiteral("hv://auth?") + QUrl(task.url).query(QUrl::FullyEncoded));
  };
  return d;
}

// Fills in only what the caller left unset, so single services can be replaced. The API is held as
// a plain pointer, not owned, and must outlive the page.
void QrLoginPageServices::fillDefaults() {
  if (!api) api = &registry::get<QrLoginApi>();
  if (!buildHub) buildHub = [](QString url) -> std::unique_ptr<QrLoginHub> { return std::make_unique<SignalRQrLoginHub>(url); };
  if (!showError) showError = kit::showApiErrorBottomSheet;
  if (!clipboardText) clipboardText = [] { return QGuiApplication::clipboard()->text(); };
  if (!openExternally) openExternally = [](QUrl url) { return QDesktopServices::openUrl(url); };
  if (!print) print = [](QString line) { qDebug().noquote() << line; };
}

QrLoginPage::QrLoginPage(std::function<void(QString)> onToken, QrLoginPageDelegate delegate,
                         QrLoginPageServices services, QWidget* parent)
    : QWidget(parent), _onToken(std::move(onToken)), _delegate(std::move(delegate)), _services(std::move(services)) {
  setObjectName(QStringLiteral("QrLoginPage"));
  _services.fillDefaults();
  // The order in which the pages are added is their index in refresh: 0 creating, 1 showing, 2
  // ended.
  _pages = new QStackedLayout(this);

  auto* creating = new QWidget(this);
  auto* creatingColumn = new QVBoxLayout(creating);
  _spinner = new Spinner(36, progressColorOf, creating);
  creatingColumn->addWidget(_spinner, 0, Qt::AlignCenter);
  _pages->addWidget(creating);
  _pages->addWidget(buildShowing());
  _pages->addWidget(buildEnded());

  // Every change of the text decides whether the submit circle is enabled.
  connect(_codeField, &QLineEdit::textChanged, this, [this] { refresh(); });
  // Has to come last: createTask calls refresh before its first wait, and refresh touches the
  // widgets of all three pages.
  fireAndForget(createTask(), QStringLiteral("QrLoginPage/createTask"));
}

// The members still exist while this body runs, so stopHub can use the print service.
QrLoginPage::~QrLoginPage() { stopHub(); }

QWidget* QrLoginPage::buildShowing() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(32, 0, 32, 0);
  column->setSpacing(0);

  _instruction = new QLabel(page);
  _instruction->setObjectName(QStringLiteral("QrLoginInstruction"));
  _instruction->setWordWrap(true);
  _instruction->setAlignment(Qt::AlignCenter);
  // Rich text is needed for the link that refresh appends, which is why refresh escapes the texts
  // it inserts.
  _instruction->setTextFormat(Qt::RichText);
  _instruction->setFont(kit::TextStyle{26, 600}.font());
  // The link's own target is ignored; openTapLink works out the address from the current task.
  connect(_instruction, &QLabel::linkActivated, this, [this] { openTapLink(); });
  column->addStretch(1);
  column->addWidget(_instruction);
  column->addStretch(1);

  _qrImage = new QLabel(page);
  _qrImage->setObjectName(QStringLiteral("QrLoginCode"));
  _qrImage->setAlignment(Qt::AlignCenter);
  // Leaves 12 px of white on each side of the code, so it keeps a light border in the dark theme
  // too.
  _qrImage->setFixedSize(kQrSide + 24, kQrSide + 24);
  _qrImage->setStyleSheet(QStringLiteral("background: white; border-radius: 16px;"));
  column->addWidget(_qrImage, 0, Qt::AlignHCenter);
  column->addSpacing(24);

  auto* block = new QWidget(page);
  block->setFixedWidth(kCodeBlockWidth);
  auto* blockColumn = new QVBoxLayout(block);
  blockColumn->setContentsMargins(0, 0, 0, 0);
  blockColumn->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  auto* paste = new kit::CompactIconButton(kit::Icon::copy);
  paste->setObjectName(QStringLiteral("QrLoginPaste"));
  paste->setToolTip(textsFor(this).paste());
  connect(paste, &QAbstractButton::clicked, this, [this] { pasteCode(); });
  _paste = paste;
  _codeField = new QLineEdit(block);
  _codeField->setObjectName(QStringLiteral("QrLoginCodeField"));
  // Only a hint to input methods. The field still accepts any characters, so validate must not
  // count on digits.
  _codeField->setInputMethodHints(Qt::ImhDigitsOnly);
  _codeField->setMinimumHeight(36);
  // Return reaches validate even when the submit circle is disabled, so validate checks for empty
  // text and a running check itself.
  connect(_codeField, &QLineEdit::returnPressed, this,
          [this] { fireAndForget(validate(_codeField->text()), QStringLiteral("QrLoginPage/validate")); });
  auto* submit = new SubmitCircle(block);
  connect(submit, &QAbstractButton::clicked, this,
          [this] { fireAndForget(validate(_codeField->text()), QStringLiteral("QrLoginPage/validate")); });
  _submit = submit;
  row->addWidget(_paste);
  row->addWidget(_codeField, 1);
  row->addWidget(_submit);
  blockColumn->addLayout(row);
  _errorLabel = new QLabel(block);
  _errorLabel->setObjectName(QStringLiteral("QrLoginError"));
  _errorLabel->setAlignment(Qt::AlignCenter);
  _errorLabel->setWordWrap(true);
  _errorLabel->setFont(kit::TextStyle{13}.font());
  _errorLabel->setStyleSheet(QStringLiteral("color: #E53935;"));
  // A line is kept for the message, so the code and the field stay in place when it comes.
  _errorLabel->setMinimumHeight(QFontMetrics(_errorLabel->font()).lineSpacing());
  blockColumn->addWidget(_errorLabel);
  column->addWidget(block, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

// One page serves both endings, denied and error; refresh chooses the icon and the text by phase.
QWidget* QrLoginPage::buildEnded() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(32, 0, 32, 0);
  column->setSpacing(12);
  column->addStretch(1);
  auto* icon = new EndedIcon(page);
  _endedIcon = icon;
  column->addWidget(icon, 0, Qt::AlignHCenter);
  _endedText = new QLabel(page);
  _endedText->setObjectName(QStringLiteral("QrLoginEndedText"));
  _endedText->setAlignment(Qt::AlignCenter);
  _endedText->setWordWrap(true);
  _endedText->setFont(kit::TextStyle{15}.font());
  column->addWidget(_endedText);
  // This local hides the method refresh() for the rest of the function.
  auto* refresh = new kit::SecondaryButton(textsFor(this).qrLoginRefresh(), page);
  refresh->setObjectName(QStringLiteral("QrLoginRefresh"));
  // Starts over with a new request; the ended one is not taken up again.
  refresh->setOnPressed([this] { fireAndForget(createTask(), QStringLiteral("QrLoginPage/createTask")); });
  _refresh = refresh;
  column->addWidget(refresh);
  column->addStretch(1);
  return page;
}

// A non-empty hint from the task wins, then the delegate's instruction, then the localized
// default.
QString QrLoginPage::instructionText() const {
  if (_task && _task->hint && !_task->hint->isEmpty()) return *_task->hint;
  if (_delegate.instruction) return *_delegate.instruction;
  return textsFor(this).qrLoginInstruction(QStringLiteral("Pelorin Chat"));
}

void QrLoginPage::refresh() {
  const AppLocalizations texts = textsFor(this);
  const QColor foreground = foregroundOf(this);
  _pages->setCurrentIndex(_phase == Phase::creating ? 0 : _phase == Phase::showing ? 1 : 2);
  if (_phase == Phase::showing && _task) {
    // The text may come from the server and the label shows rich text, so it is escaped to keep
    // markup in it from being interpreted.
    QString html = instructionText().toHtmlEscaped();
    if (_delegate.tapLinkLabel) {
      html += QStringLiteral(" <a href=\"open\" style=\"color:%1; text-decoration:none;\">%2</a>")
                  .arg(QColor::fromRgba(kAccentBlue).name(), _delegate.tapLinkLabel->toHtmlEscaped());
    }
    _instruction->setText(html);
    _instruction->setStyleSheet(QStringLiteral("color: %1;").arg(foreground.name()));
    // refresh runs on every change of the field, so the last drawn address is kept as a property
    // and the code is rendered again only when it differs.
    if (_qrImage->property("url").toString() != _task->url) {
      _qrImage->setPixmap(QPixmap::fromImage(people::renderQrCode(_task->url, kQrSide)));
      _qrImage->setProperty("url", _task->url);
    }
    const QString hint = _task->fieldName && !_task->fieldName->isEmpty() ? *_task->fieldName : texts.qrLoginCodeFieldHint();
    _codeField->setPlaceholderText(hint);
  }
  _codeField->setEnabled(!_validating);
  _paste->setEnabled(!_validating);
  // Text of spaces alone counts as empty, the same rule that validate applies.
  _submit->setEnabled(!_validating && !_codeField->text().trimmed().isEmpty());
  // The cast holds because buildShowing stores nothing but a SubmitCircle here; the class itself
  // is local to this file.
  static_cast<SubmitCircle*>(_submit)->setBusy(_validating);
  _errorLabel->setText(_error.value_or(QString()));
  static_cast<EndedIcon*>(_endedIcon)->setDenied(_phase == Phase::denied);
  _endedText->setText(_phase == Phase::denied ? texts.qrLoginDenied() : texts.loginError());
  _endedText->setStyleSheet(QStringLiteral("color: %1;").arg(foreground.name()));
}

void QrLoginPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The style sheets hold colours fixed as hex names, so they have to be written again when the
  // palette changes.
  if (event->type() == QEvent::PaletteChange) refresh();
}

// Every log line of the page passes through here, so redaction cannot be forgotten at a single
// call. New log output should take the same way.
void QrLoginPage::print(const QString& line) const { _services.print(redactSignInSecrets(line)); }

QCoro::Task<> QrLoginPage::createTask() {
  QPointer<QrLoginPage> self(this);
  // The old connection goes first, so it cannot report on a request that is being replaced.
  stopHub();
  _codeField->clear();
  _phase = Phase::creating;
  // Without a task, validate and openTapLink return at once and a late push is dropped, until the
  // new request arrives.
  _task.reset();
  _error.reset();
  refresh();
  try {
    QrLoginTask task;
    if (_delegate.createTask) {
      auto creating = _delegate.createTask();
      task = co_await std::move(creating);
    } else {
      auto creating = _services.api->createTask();
      task = co_await std::move(creating);
    }
    if (!self) co_return;
    _task = task;
    _phase = Phase::showing;
    refresh();
    // Not waited for: the code is already on screen, and if the connection fails the user can
    // still type the confirmation code.
    fireAndForget(listenPush(task), QStringLiteral("QrLoginPage/push"));
  } catch (...) {
    const auto error = std::current_exception();
    print(QStringLiteral("[QrLogin] createTask failed: ") + errorTextForm(error));
    if (!self) co_return;
    _phase = Phase::error;
    refresh();
    kit::ApiErrorSheetRequest request;
    // The sheet gets redacted text as well, since an error's message can repeat parts of the
    // request.
    request.message = redactSignInSecrets(getApiErrorMessageFromException(error));
    request.source.kind = kit::ApiErrorSource::Kind::other;
    request.source.textForm = redactSignInSecrets(errorTextForm(error));
    fireAndForget(_services.showError(this, request), QStringLiteral("QrLoginPage/error"));
  }
}

// The task is taken by value because the coroutine and the message handler go on after the
// caller's copy is gone.
QCoro::Task<> QrLoginPage::listenPush(QrLoginTask task) {
  QPointer<QrLoginPage> self(this);
  std::unique_ptr<QrLoginHub> hub = _services.buildHub(qrLoginHubUrl(task));
  QrLoginHub* connection = hub.get();
  // The handler keeps its own task, so onPushMessage can tell which request a message belongs to,
  // and a weak pointer in case the page is gone.
  connection->onMessage([self, task](const nlohmann::json& arguments) {
    if (self) self->onPushMessage(task, arguments);
  });
  // Stored before the start, so stopHub can also end a connection that is still being made. From
  // here the hub belongs to the page and may be dropped during the wait.
  _hub = std::move(hub);
  auto starting = connection->start();
  const QString error = co_await std::move(starting);
  if (!self) co_return;
  if (error.isEmpty()) print(QStringLiteral("[QrLogin] push connected: ") + qrLoginEndpointForLog(task));
  else print(QStringLiteral("[QrLogin] push connect failed: ") + error);
}

void QrLoginPage::onPushMessage(const QrLoginTask& task, const nlohmann::json& arguments) {
  const QStringList parts = qrLoginPushArgumentsForLog(arguments, _delegate.pinMessage);
  print(QStringLiteral("[QrLogin] push method=message endpoint=") + qrLoginEndpointForLog(task) + QStringLiteral(" args(") +
        QString::number(parts.size()) + QStringLiteral(")=") + parts.join(QStringLiteral(" | ")));
  // A message of an older request changes nothing.
  if (!_task || _task->requestId != task.requestId) return;
  try {
    const std::optional<QrLoginPush> push = readQrLoginPush(arguments);
    // A push that cannot be read is logged and otherwise ignored; the request stays open.
    if (!push) {
      print(QStringLiteral("[QrLogin] push: payload не распарсился"));
      return;
    }
    const std::optional<QString>& what = push->what;
    const nlohmann::json& value = push->value;
    // Both the name and the type must fit: a number under the same name is not taken as a code.
    const bool carriesCode = what == _delegate.pinMessage && value.is_string();
    const QString code = carriesCode ? QString::fromStdString(value.get<std::string>()) : QString();
    print(QStringLiteral("[QrLogin] push what=") + what.value_or(QStringLiteral("null")) + QStringLiteral(" value=") +
          (value.is_null() ? QStringLiteral("null") : carriesCode ? qrLoginCodeForLog(code) : qrLoginPushValueText(value)));
    // An empty code is logged above and then ignored, leaving the page as it was.
    if (carriesCode && !code.isEmpty()) {
      const QString pin = code;
      // Shows the received code in the field, so it can be corrected and sent again if the check
      // refuses it.
      _codeField->setText(pin);
      fireAndForget(validate(pin), QStringLiteral("QrLoginPage/validate"));
    } else if (what == kRejectMessage) {
      // This runs inside the hub's own message handler, which is why the hub's destructor defers
      // deleting the connection.
      stopHub();
      _phase = Phase::denied;
      refresh();
    }
  } catch (const std::exception& e) {
    print(QStringLiteral("[QrLogin] push parse error: ") + QString::fromUtf8(e.what()));
  }
}

void QrLoginPage::stopHub() {
  // Moved out first, so a repeated or nested call finds no hub and returns. The local destroys it
  // at the end.
  std::unique_ptr<QrLoginHub> hub = std::move(_hub);
  if (!hub) return;
  // Stopping ends the connection at once; nothing is waited for.
  try {
    // Errors are printed and not passed on, because the page's destructor calls this and an
    // exception leaving it would end the program.
    hub->stop();
  } catch (const std::exception& e) {
    print(QStringLiteral("[QrLogin] hub stop: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> QrLoginPage::validate(QString text) {
  // Guards all callers at once: no request yet, a check already running, or sign-in already
  // finished.
  if (!_task || _validating || _done) co_return;
  const QString code = text.trimmed();
  if (code.isEmpty()) co_return;
  QPointer<QrLoginPage> self(this);
  // A copy, since createTask can reset _task while the check is waiting.
  const QrLoginTask task = *_task;
  // Text recognised as a reviewer code goes to another API call, which takes no request id.
  const std::optional<QString> reviewerCode = pelorinLoginAsCodeFromCodeField(code, int(task.fieldLength));
  // Looked up before the wait, while the page certainly exists.
  const QString fallback = textsFor(this).loginError();
  // Set before the first wait; together with refresh it locks the field and buttons, so a second
  // Return sends nothing.
  _validating = true;
  _error.reset();
  refresh();
  QrLoginApi* api = _services.api;
  try {
    QrLoginValidation validation;
    if (reviewerCode) {
      auto checking = api->validateReviewerCode(*reviewerCode);
      validation = co_await std::move(checking);
    } else {
      auto checking = api->validateCode(code, task.requestId);
      validation = co_await std::move(checking);
    }
    if (self && !_done) {
      if (validation.ok()) {
        // Set before the callback, so a validate call made from within it, or by a late push,
        // returns at once.
        _done = true;
        stopHub();
        // The callback may destroy the page, so the pointer is tested again before anything below
        // touches it.
        _onToken(*validation.userId);
      } else if (reviewerCode || validation.result == 260) {
        // A refusal returned as a record keeps the page, as a thrown one does.
        _error = validation.message && !validation.message->isEmpty() ? *validation.message : fallback;
      } else {
        // Any other refusal ends the request: the connection closes and the page offers a new
        // code.
        stopHub();
        _phase = Phase::error;
      }
    }
  } catch (...) {
    const auto error = std::current_exception();
    print(QStringLiteral("[QrLogin] ") + (reviewerCode ? QStringLiteral("reviewer code") : QStringLiteral("validateCode")) +
          QStringLiteral(" failed: ") + errorTextForm(error));
    // The phase stays as it is, so the message appears under the field and the same request can be
    // tried again.
    if (self) _error = redactSignInSecrets(getApiErrorMessageFromException(error));
  }
  if (!self) co_return;
  _validating = false;
  refresh();
}

// Fills the field without sending it; the text change lets refresh enable the submit circle.
void QrLoginPage::pasteCode() {
  const QString text = _services.clipboardText().trimmed();
  if (text.isEmpty()) return;
  _codeField->setText(text);
  _codeField->setCursorPosition(int(text.size()));
}

void QrLoginPage::openTapLink() {
  if (!_task) return;
  const QrLoginTask task = *_task;
  try {
    const std::optional<QUrl> uri = _delegate.tapLinkUri ? _delegate.tapLinkUri(task) : std::nullopt;
    // Returns only if the system took the address. A missing, invalid or unopened one goes on to
    // the task's own address below.
    if (uri && uri->isValid() && _services.openExternally(*uri)) return;
  } catch (const std::exception& e) {
    print(QStringLiteral("[QrLogin] open link: ") + QString::fromUtf8(e.what()));
  }
  // The task's own address only when it is a web page or the companion
  // app's sign-in link; any other scheme is not handed to the system.
  const QUrl fallback(task.url);
  // QUrl gives the scheme in lower case, so its comparison ignores case, while the second test
  // needs the exact prefix.
  if (fallback.scheme() == QLatin1String("https") || task.url.startsWith(QLatin1String("hv://auth?"))) {
    _services.openExternally(fallback);
  } else {
    // Prints the scheme alone, so the rest of the address stays out of the log.
    print(QStringLiteral("[QrLogin] open link: refused an address of scheme ") + fallback.scheme());
  }
}

}  // namespace app
