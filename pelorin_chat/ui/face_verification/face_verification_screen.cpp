/*
 * Hosts one input body at a time and hands its result to whoever awaits the route. The constructor
 * builds the first body, a long press or a caller starts setInputMode to replace it, and finish
 * passes a body's result out. _inputMode is the mode last asked for and _bodyMode the mode last
 * built; they differ only while a switch runs, and the switch loop works until they agree. The
 * free coroutines at the end push the screen as a route and turn what the route returns into their
 * callers' results.
 */
#include "ui/face_verification/face_verification_screen.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <qcorosignal.h>
#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/face_auth_photo.h"

namespace app {

namespace {

// Closes the route that holds the widget (through its navigator, when it can pop).
void popScreen(QWidget* inside) {
  // With no navigator around the widget, or nothing it can pop, the close press does nothing.
  if (auto* nav = kit::Navigator::maybeOf(inside); nav && nav->canPop()) nav->maybePop();
}

// Returned by reference so that the setter can write through it. It is null until set, and nothing
// here deletes the object, so whoever sets it must keep it alive while screens use it.
FaceCameraModes*& programModes() {
  static FaceCameraModes* modes = nullptr;
  return modes;
}

// A press held for 500 ms on the watched widget.
class LongPressFilter : public QObject {
 public:
  static constexpr int kHoldMs = 500;
  LongPressFilter(std::function<void()> onLongPress, QObject* parent)
      : QObject(parent), _onLongPress(std::move(onLongPress)) {
    // One press fires at most once; a new press starts the count again.
    _timer.setSingleShot(true);
    _timer.setInterval(kHoldMs);
    connect(&_timer, &QTimer::timeout, this, [this] { _onLongPress(); });
  }

 protected:
  // The callback runs only when the timer survives its 500 ms: a release, a hide or too long a
  // move stops it first. Other buttons don't start it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) break;
        _origin = press->globalPosition();
        _timer.start();
        return watched == parent();  // the body takes the press, so its release comes back here
      }
      case QEvent::MouseMove:
        // The slop is a Manhattan distance: 7 right and 6 down from the press is 13, over 12, and
        // ends the hold, while 6 and 6 keeps it.
        if (_timer.isActive() &&
            (static_cast<QMouseEvent*>(event)->globalPosition() - _origin).manhattanLength() > kSlop) {
          _timer.stop();
        }
        break;
      case QEvent::MouseButtonRelease:
      // A mode switch hides the old body before tearing it down, so a hold still pending on that
      // body can't ask for a second switch.
      case QEvent::Hide:
        _timer.stop();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static constexpr double kSlop = 12;
  std::function<void()> _onLongPress;
  QTimer _timer;
  QPointF _origin;
};

}  // namespace

QCoro::Task<> FaceCameraModes::teardownBody(FaceInputMode, QWidget*) { co_return; }
bool FaceCameraModes::holdsMode(FaceInputMode, QWidget*) const { return false; }

void setProgramFaceCameraModes(FaceCameraModes* modes) { programModes() = modes; }
FaceCameraModes* programFaceCameraModes() { return programModes(); }

FaceVerificationScreen::FaceVerificationScreen(FaceVerificationOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("FaceVerificationScreen"));
  // Both sign-in starts share the qrLogin mode; buildBodyFor tells them apart again by the
  // delegate it picks.
  _inputMode = _options.startInQrLogin || _options.startInHvLogin ? FaceInputMode::qrLogin : FaceInputMode::face;
  const AppLocalizations texts = textsFor(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (_options.appBarTitle) {
    auto* close = new kit::CompactIconButton(kit::Icon::close);
    close->setObjectName(QStringLiteral("FaceVerificationClose"));
    close->setToolTip(texts.close());
    connect(close, &QAbstractButton::clicked, this, [this] { popScreen(this); });
    column->addWidget(new kit::CompactAppBar(*_options.appBarTitle, close));
  }

  _bodySlot = new QVBoxLayout;
  _bodySlot->setSpacing(0);
  column->addLayout(_bodySlot, 1);
  // Needs _bodySlot in the layout already. It also sets _bodyMode equal to _inputMode, the resting
  // state setInputMode starts from.
  buildBodyFor(_inputMode);

  if (!_options.appBarTitle) {
    auto* close = new kit::SecondaryButton(texts.close(), this);
    close->setObjectName(QStringLiteral("FaceVerificationBottomClose"));
    close->setOnPressed([this] { popScreen(this); });
    auto* row = new QVBoxLayout;
    row->setContentsMargins(12, 0, 12, int(kit::effectiveBottomPadding(0)));
    row->addWidget(close);
    column->addLayout(row);
  }
}

void FaceVerificationScreen::buildBodyFor(FaceInputMode mode) {
  // Recorded even when no body comes out below, otherwise the loop in setInputMode would not end
  // on a host without camera modes.
  _bodyMode = mode;
  QWidget* body = nullptr;
  if (mode == FaceInputMode::qrLogin) {
    const AppLocalizations texts = textsFor(this);
    QrLoginPageDelegate delegate = _options.startInHvLogin ? QrLoginPageDelegate::hv(texts) : QrLoginPageDelegate::standard();
    // The page's callback can outlive the screen, so it goes through a guarded pointer and does
    // nothing once the screen is gone.
    QPointer<FaceVerificationScreen> self(this);
    _qrLoginPage = new QrLoginPage([self](QString token) { if (self) self->onQrLoginToken(token); }, delegate,
                                   _options.qrLoginServices, this);
    body = _qrLoginPage;
  } else if (_options.cameraModes) {
    QPointer<FaceVerificationScreen> self(this);
    body = _options.cameraModes->buildBody(mode, _options,
                                           [self](FaceVerificationResult r) { if (self) self->finish(std::move(r)); }, this);
    // The filter is a child of the body it watches: it dies with that body, and eventFilter
    // recognises the body by comparing it with parent().
    if (body) body->installEventFilter(new LongPressFilter([self] { if (self) self->toggleInputMode(); }, body));
  }
  const int inset = mode == FaceInputMode::qrLogin ? qrPageVerticalInset() : 0;
  _bodySlot->setContentsMargins(0, inset, 0, inset);
  _body = body;
  if (body) _bodySlot->addWidget(body, 1);
  else _bodySlot->addStretch(1);
}

// Leaving qrLogin also goes to face, since only face leads to the scanner. The press handler can't
// wait, so the switch runs on by itself.
void FaceVerificationScreen::toggleInputMode() {
  fireAndForget(setInputMode(_inputMode == FaceInputMode::face ? FaceInputMode::qr : FaceInputMode::face),
                QStringLiteral("FaceVerification/setInputMode"));
}

// Returns early when another switch is running or the mode was already asked for, so awaiting it
// does not prove that the new body exists; await settled() for that.
QCoro::Task<> FaceVerificationScreen::setInputMode(FaceInputMode mode) {
  if (mode == _inputMode) co_return;
  // Checked only while a body exists. During a switch _body is null, so a new request is then
  // accepted.
  if (_body && _options.cameraModes && _options.cameraModes->holdsMode(_bodyMode, _body)) co_return;
  _inputMode = mode;
  if (_switching) co_return;  // the running switch goes on to this mode
  _switching = true;
  QPointer<FaceVerificationScreen> self(this);
  // One body at a time: the old one is torn down before the next is built,
  // until the body is the one of the last mode asked for.
  while (_bodyMode != _inputMode) {
    // Guarded because the body may be destroyed elsewhere during the teardown wait; the delete
    // below then gets null and does nothing.
    QPointer<QWidget> old = _body;
    const FaceInputMode oldMode = _bodyMode;
    _body = nullptr;
    if (oldMode == FaceInputMode::qrLogin) _qrLoginPage = nullptr;
    if (old) {
      old->hide();
      if (_options.cameraModes && oldMode != FaceInputMode::qrLogin) {
        QCoro::Task<> tearing = _options.cameraModes->teardownBody(oldMode, old);
        co_await std::move(tearing);
        // The screen can be closed while the camera stops; no member may be touched after that.
        if (!self) co_return;
      }
      // Deleted at once rather than later, so the old body is gone before the next one is built.
      delete old.data();
    }
    while (QLayoutItem* item = _bodySlot->takeAt(0)) delete item;
    // Reads _inputMode after the wait. If face was switched to qr and back to face during the
    // teardown, this builds a fresh face body and the loop ends.
    buildBodyFor(_inputMode);
  }
  _switching = false;
  emit switchSettled();
}

// Returns at once when idle; otherwise it waits for the signal that setInputMode emits after
// clearing _switching.
QCoro::Task<> FaceVerificationScreen::settled() {
  if (!_switching) co_return;
  auto settling = qCoro(this, &FaceVerificationScreen::switchSettled);
  co_await std::move(settling);
}

// With a bottom padding of 0 the inset is 12 under an app bar and max(12, 48) = 48 without one.
int FaceVerificationScreen::qrPageVerticalInset() const {
  // The desktop has no safe-area insets: 0 at the top and bottom.
  const double bottom = kit::effectiveBottomPadding(0);
  if (_options.appBarTitle) return int(bottom + 12);
  return int(std::max(0.0 + 12, bottom + 48));
}

void FaceVerificationScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ThemeData::of(this).isDark() ? QColor(Qt::black) : kit::ListColors::background(this));
}

void FaceVerificationScreen::onQrLoginToken(const QString& token) {
  // The first token wins: the flag is not cleared again, so a repeated token from the page can't
  // finish the screen twice.
  if (_qrLoginDone) return;
  _qrLoginDone = true;
  finish(FaceVerificationToken{token, std::nullopt});
}

// The callback gets the result first, then the route is removed with the same value, which is what
// pushFaceScreen is waiting for.
void FaceVerificationScreen::finish(FaceVerificationResult result) {
  if (onResult) onResult(result);
  if (auto* nav = kit::Navigator::maybeOf(this)) {
    // A route that is no longer active, for instance after a close, is left alone, so a late
    // result doesn't remove it again.
    if (kit::Route* route = kit::Route::of(this); route && route->isActive()) {
      nav->removeRoute(route, QVariant::fromValue(result));
    }
  }
}

// An empty user id or task id counts as no result: the outcome keeps its default kind, just as for
// a closed screen.
FaceVerificationOutcome faceVerificationOutcomeOf(const std::optional<FaceVerificationResult>& result) {
  FaceVerificationOutcome outcome;
  if (!result) return outcome;
  if (const auto* token = std::get_if<FaceVerificationToken>(&*result); token && !token->userId.isEmpty()) {
    outcome.kind = FaceVerificationOutcome::Kind::token;
    outcome.token = token->userId;
  } else if (const auto* needs = std::get_if<FaceVerificationNeedsPassword>(&*result); needs && !needs->taskId.isEmpty()) {
    outcome.kind = FaceVerificationOutcome::Kind::needsPassword;
    outcome.taskId = needs->taskId;
  }
  return outcome;
}

namespace {

// Pushes the screen as a full page route above the context and waits for its result.
QCoro::Task<std::optional<FaceVerificationResult>> pushFaceScreen(kit::Navigator* navigator,
                                                                  FaceVerificationOptions options) {
  // The builder holds its own copy of the options, because it makes the screen when the route asks
  // for it, not here.
  auto* route = new kit::PageRoute([options](QWidget* c) { return new FaceVerificationScreen(options, c); });
  route->name = QStringLiteral("FaceVerificationScreen");
  navigator->push(route);
  auto result = kit::awaitRouteAs<FaceVerificationResult>(route);
  co_return co_await std::move(result);
}

}  // namespace

QCoro::Task<FaceVerificationOutcome> showFaceVerificationScreen(QWidget* context, FaceMode mode,
                                                                QList<SignInNameAndValue> meta, QString title) {
  // As this is a coroutine, the exception reaches the caller when it awaits the task.
  if (mode == FaceMode::face && !programFaceCameraModes()) throw std::runtime_error("face verification is not available");
  auto* navigator = kit::Navigator::maybeOf(context);
  if (!navigator) co_return FaceVerificationOutcome{};
  FaceVerificationOptions options;
  options.meta = std::move(meta);
  options.cameraModes = programFaceCameraModes();
  options.startInQrLogin = mode == FaceMode::qr;
  options.startInHvLogin = mode == FaceMode::hv;
  // The option is set even for an empty title, so this path shows the app bar and not the bottom
  // button.
  options.appBarTitle = title;
  auto pushing = pushFaceScreen(navigator, std::move(options));
  const std::optional<FaceVerificationResult> result = co_await std::move(pushing);
  co_return faceVerificationOutcomeOf(result);
}

QCoro::Task<std::optional<FaceVerificationResult>> openOwnerFaceVerification(QWidget* context,
                                                                              std::optional<QString> appBarTitle,
                                                                              bool dryRun) {
  // The provider fetch suspends, and the context may be destroyed meanwhile; it is checked again
  // before the navigator is looked up.
  QPointer<QWidget> alive(context);
  FaceVerificationOptions options;
  options.appBarTitle = std::move(appBarTitle);
  options.dryRun = dryRun;
  options.cameraModes = programFaceCameraModes();
  try {
    auto fetching = fetchSsoProviders(textsFor(context).localeName());
    const SsoProviderList list = co_await std::move(fetching);
    // A failed fetch or a list without a face provider leaves meta unset, and the screen opens all
    // the same.
    if (const std::optional<SsoProvider> face = faceSsoProvider(list.providers)) options.meta = face->meta;
  } catch (...) {
    qDebug().noquote() << QStringLiteral("[OwnerFaceVerification] providers fetch failed: ") +
                              describeException(std::current_exception());
  }
  if (!alive) co_return std::nullopt;
  auto* navigator = kit::Navigator::maybeOf(alive);
  if (!navigator) co_return std::nullopt;
  auto pushing = pushFaceScreen(navigator, std::move(options));
  std::optional<FaceVerificationResult> result = co_await std::move(pushing);
  // Runs after a closed screen too, not only after a result.
  if (!dryRun) FaceAuthPhotoSlot::last.reset();
  co_return result;
}

}  // namespace app
