/*
 * Shows the app's feedback: error and crash sheets, the offline banner, toasts and a blocking
 * loading overlay. An API error is sorted by its cause, and then a sheet opens or a hook takes
 * over; the coroutine variants also wait for the sheet to close. Texts, hooks, the toast style,
 * the online source, the crash flag and the overlay state live in function-local statics, so they
 * are shared by the whole process. Texts, hooks and the online source should be set before the
 * parts that read them are built. Widgets needed after an await or in a timer are held through
 * QPointer.
 */
#include "app_ui_kit/feedback.h"

#include "app_ui_kit/overlay_stacking.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/sheet_parts.h"

namespace kit {

// Returns the shared object by reference, so assigning to it changes the texts. Sheets read them
// when built and the offline strip when painted; a sheet already open keeps its old wording.
FeedbackTexts& feedbackTexts() {
  static FeedbackTexts texts;
  return texts;
}

FeedbackHooks& feedbackHooks() {
  static FeedbackHooks hooks;
  return hooks;
}

// ---- the error sheet ----

std::optional<MediaPermissionResult> mediaPermissionDeniedFromError(const QString& errorText, const QString& message) {
  const QString t = (errorText + QLatin1Char(' ') + message).toLower();
  const bool camera = t.contains(QStringLiteral("camera_access_denied")) || t.contains(QStringLiteral("did not allow camera"));
  const bool mic = t.contains(QStringLiteral("audio_access_denied")) || t.contains(QStringLiteral("microphone_access_denied")) ||
                   t.contains(QStringLiteral("did not allow audio")) || t.contains(QStringLiteral("did not allow microphone"));
  // Tested first, since either single test below would also match and report only half of the
  // problem.
  if (camera && mic) return MediaPermissionResult::bothDenied;
  if (camera) return MediaPermissionResult::cameraDenied;
  if (mic) return MediaPermissionResult::microphoneDenied;
  return std::nullopt;
}

// A matching system type settles it. Otherwise the message is searched for known phrases whatever
// the source kind, so even a business error can count as a network problem.
bool isNetworkRelated(const ApiErrorSource& s, const QString& message) {
  using T = ApiErrorSource::SystemType;
  if (s.kind == ApiErrorSource::Kind::system && s.systemType &&
      (*s.systemType == T::noInternetConnection || *s.systemType == T::connectionTimeout ||
       *s.systemType == T::connectionError)) {
    return true;
  }
  const QString m = message.toLower();
  return m.contains(QStringLiteral("no internet connection")) || m.contains(QStringLiteral("connection error")) ||
         m.contains(QStringLiteral("timeout occurred while sending or receiving"));
}

// A business error shows its own message, even an empty one, with its code. Others use the first
// non-empty text of message, text form and title, and carry no code.
ErrorSheetText errorSheetText(const ApiErrorSheetRequest& r) {
  if (r.source.kind == ApiErrorSource::Kind::business) return {r.source.message, r.source.code};
  for (const QString& candidate : {r.message, r.source.textForm, r.title}) {
    if (!candidate.isEmpty()) return {candidate, std::nullopt};
  }
  return {QStringLiteral("Unknown error"), std::nullopt};
}

// Method and code lines appear only when present, then a blank line, the shown text and the
// optional stack trace. Without method and code the report begins with the blank line.
QString errorReport(const ApiErrorSheetRequest& r, const FeedbackTexts& texts) {
  const ErrorSheetText shown = errorSheetText(r);
  QString report;
  if (!r.methodName.isEmpty()) report += texts.apiMethod(r.methodName) + QLatin1Char('\n');
  if (shown.code) report += texts.apiErrorCode(*shown.code) + QLatin1Char('\n');
  report += QLatin1Char('\n') + shown.text + QLatin1Char('\n');
  if (!r.stackTrace.isEmpty()) report += QLatin1Char('\n') + r.stackTrace + QLatin1Char('\n');
  return report;
}

namespace {

QWidget* iconTitleRow(Icon icon, const QString& title) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  auto* i = new AppBottomSheetInfoIcon(icon, std::nullopt, 30);
  i->setFixedWidth(30);
  i->setProperty("_secondaryTone", true);
  l->addWidget(i);
  l->addWidget(new StyledLabel(title, StyledLabel::Role::titleLarge), 1);
  return row;
}

QWidget* closeButton(const QString& label) {
  auto* close = new PrimaryButton(PrimaryButton::Options{label, Icon::none, {}, Qt::white, QMargins(), true, false, true});
  // Closes whichever route holds the button, so the same button fits every sheet built here.
  close->setOnPressed([close] { closeRoute(close); });
  return close;
}

QWidget* buildNoInternetSheet() {
  const FeedbackTexts& t = feedbackTexts();
  return new AppBottomSheetBody(column({iconTitleRow(Icon::wifiOff, t.noInternetTitle), gap(12),
                                        new StyledLabel(t.noInternetMessage, StyledLabel::Role::bodyLarge), gap(24),
                                        closeButton(t.close)}),
                                QMargins(16, 8, 16, 0));
}

QWidget* buildErrorSheet(const ApiErrorSheetRequest& r) {
  const FeedbackTexts& t = feedbackTexts();
  auto* buttons = new QWidget;
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(12);
  if (r.showShare) {
    auto* share = new SecondaryButton(t.share);
    share->setObjectName(QStringLiteral("shareButton"));
    // The request is copied into the handler because the press comes long after the caller's
    // object may be gone. The hook is looked up at press time: if it is unset, the button does
    // nothing.
    share->setOnPressed([share, r] {
      if (!feedbackHooks().share) return;
      const QWidget* w = share->window();
      // The button's rectangle in window coordinates, handed over so the hook knows where the
      // request came from.
      const QRectF origin(QPointF(share->mapTo(w, QPoint(0, 0))), QSizeF(share->size()));
      feedbackHooks().share(errorReport(r, feedbackTexts()), origin);
    });
    bl->addWidget(share, 1);
  }
  bl->addWidget(closeButton(t.close), 1);
  return new AppBottomSheetBody(
      column({new AppBottomSheetInfoIcon(Icon::errorOutline, QColor(kDangerRed), 64), gap(12),
              new StyledLabel(errorSheetText(r).text, StyledLabel::Role::bodyLarge, Qt::AlignHCenter), gap(24), buttons}),
      QMargins(16, 8, 16, 0));
}

// True from the moment a crash sheet is requested until its whole flow has ended, which keeps a
// second crash from stacking another sheet.
bool& crashFlag() {
  static bool open = false;
  return open;
}

}  // namespace

// The first match wins: activation, network, media permission, then the general sheet. A request
// that mentions both a connection error and "camera_access_denied" is thus treated as a network
// problem. A null result means there is no route to wait for; outcome, if given, tells which
// branch was taken.
Route* openApiErrorBottomSheet(QWidget* context, const ApiErrorSheetRequest& r, ErrorSheetOutcome* outcome) {
  auto report = [outcome](ErrorSheetOutcome o) {
    if (outcome) *outcome = o;
  };
  if (r.source.kind == ApiErrorSource::Kind::activation) {
    // Reported before the hook runs and even if no hook is set, so the outcome names the cause,
    // not whether something was shown.
    report(ErrorSheetOutcome::activation);
    if (feedbackHooks().handleActivationError) feedbackHooks().handleActivationError(context, r.source);
    return nullptr;
  }
  if (isNetworkRelated(r.source, r.message)) {
    report(ErrorSheetOutcome::noInternet);
    return openAppBottomSheet(context, [](QWidget*) { return buildNoInternetSheet(); }, AppSheetOptions{});
  }
  if (auto denied = mediaPermissionDeniedFromError(r.source.textForm, r.message)) {
    report(ErrorSheetOutcome::permission);
    if (feedbackHooks().showMediaPermissionDenied) {
      // This function is no coroutine and cannot await the hook's task, so the task is handed off
      // to run by itself.
      app::fireAndForget(feedbackHooks().showMediaPermissionDenied(context, *denied), QStringLiteral("ErrorSheet/permission"));
    }
    return nullptr;
  }
  report(ErrorSheetOutcome::errorSheet);
  // Captured by value, so the builder does not depend on how long the caller keeps the request.
  return openAppBottomSheet(context, [r](QWidget*) { return buildErrorSheet(r); }, AppSheetOptions{});
}

// Ends when the sheet is closed, or at once when the error was handed to a hook. The context is
// used only before the first suspension, so it may disappear while the sheet is open.
QCoro::Task<> showApiErrorBottomSheet(QWidget* context, ApiErrorSheetRequest request) {
  Route* route = openApiErrorBottomSheet(context, request);
  if (!route) co_return;
  QCoro::Task<> closed = awaitRouteDone(route);
  co_await std::move(closed);
}

bool crashReportSheetOpen() { return crashFlag(); }

QCoro::Task<> showCrashReportSheet(QWidget* context) {
  if (crashFlag()) co_return;
  // Set with no suspension since the check above, so two calls on the same thread cannot both get
  // through.
  crashFlag() = true;
  // The awaits below can last as long as the user takes, and the widget may be destroyed
  // meanwhile.
  QPointer<QWidget> ctx(context);
  try {
    const FeedbackTexts& t = feedbackTexts();
    AppBottomSheetConfirm c;
    c.title = t.unexpectedError;
    c.message = t.crashSupportHint;
    c.icon = Icon::errorOutline;
    c.iconColor = QColor(kDangerRed);
    c.confirmLabel = t.copyReportAndContinue;
    c.cancelText = t.continueWithoutCopying;
    c.verticalButtons = true;
    QCoro::Task<std::optional<bool>> asked = awaitRouteAs<bool>(openAppConfirmSheet(context, c));
    const std::optional<bool> answer = co_await std::move(asked);
    // Dismissing the sheet leaves the answer empty, which counts as declining, just like an
    // explicit false.
    if (answer == true && feedbackHooks().readLastCrashLog) {
      QCoro::Task<std::optional<QString>> reading = feedbackHooks().readLastCrashLog();
      const std::optional<QString> log = co_await std::move(reading);
      // A missing or empty log is not copied, so the clipboard keeps what it had.
      if (log && !log->isEmpty() && ctx) {
        QCoro::Task<> copying = copyToClipboardWithToast(ctx, *log, t.reportCopied);
        co_await std::move(copying);
      }
    }
  } catch (...) {
    // The flag has to be cleared on the failing path too, or no further crash sheet could open in
    // this process.
    crashFlag() = false;
    throw;
  }
  crashFlag() = false;
}

// Works through the navigator, not the context, since popping may destroy the screen that the
// context belongs to.
QCoro::Task<> dismissScreenWithErrorBottomSheet(QWidget* context, QString message) {
  QPointer<Navigator> nav(Navigator::maybeOf(context));
  if (!nav) co_return;
  nav->maybePop();
  // The pop can run code that destroys the navigator; the QPointer is then null and no sheet is
  // opened.
  if (!nav) co_return;
  ApiErrorSheetRequest r;
  r.message = message;
  QCoro::Task<> shown = showApiErrorBottomSheet(nav->overlay(), r);
  co_await std::move(shown);
}

// ---- offline banner ----

QString connectionKindName(ConnectionKind k) {
  switch (k) {
    case ConnectionKind::wifi: return QStringLiteral("Wi-Fi");
    case ConnectionKind::mobile: return QStringLiteral("Mobile");
    case ConnectionKind::ethernet: return QStringLiteral("Ethernet");
    case ConnectionKind::vpn: return QStringLiteral("VPN");
    case ConnectionKind::bluetooth: return QStringLiteral("Bluetooth");
    case ConnectionKind::none: return QStringLiteral("—");
    case ConnectionKind::other: break;
  }
  return QStringLiteral("Other");
}

// Only a state inferred from symptoms has a failure count to show; otherwise the fixed system
// wording is used.
QString offlineReason(const OfflineDiagnostics& d, const FeedbackTexts& t) {
  return d.trigger == OfflineDiagnostics::Trigger::symptoms ? t.noInternetReasonSymptoms(d.failureCount)
                                                             : t.noInternetReasonSystem;
}

// Starts with the local time at which the connection was lost. The interface line is added only
// for the symptoms trigger, for example "Wi-Fi, VPN", and the last error only when there is one.
QStringList offlineDetailLines(const OfflineDiagnostics& d, const FeedbackTexts& t) {
  QStringList lines;
  lines << t.noInternetSince(QLocale().toString(d.offlineSince.toLocalTime().time(), QStringLiteral("HH:mm:ss")));
  if (d.trigger == OfflineDiagnostics::Trigger::symptoms) {
    QStringList names;
    for (ConnectionKind k : d.lastSystemResults) names << connectionKindName(k);
    lines << t.noInternetInterfaces(names.join(QStringLiteral(", ")));
  }
  if (!d.lastError.isEmpty()) lines << t.noInternetLastError(d.lastError);
  return lines;
}

namespace {

// Holds the source without owning it. Whoever registers it must keep it alive, or register null
// before destroying it.
OnlineStatusSource*& sourceSlot() {
  static OnlineStatusSource* source = nullptr;
  return source;
}

class OfflineBar : public QWidget {
 public:
  OfflineBar() { setCursor(Qt::PointingHandCursor); }
  QSize sizeHint() const override { return QSize(320, 6 + 18 + 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ThemeData t = ThemeData::of(this);
    p.fillRect(rect(), t.colors.errorContainer);
    const TextStyle s = textThemeOf(this).bodySmall.withWeight(500).withColor(t.colors.onErrorContainer);
    const QString text = feedbackTexts().noInternetBanner;
    // The text may use what is left after 24 pixels on the right and 24 for the icon and its gap
    // on the left.
    const qreal tw = std::min(textWidth(text, s) + 1, qreal(width() - 24 - 24));
    // Centres icon and text as one group: at width 320 with a text of 200, the icon starts at 48
    // and the text at 72.
    const qreal left = (width() - tw - 24) / 2;
    paintIcon(p, Icon::wifiOff, QRectF(left, (height() - 16) / 2.0, 16, 16), t.colors.onErrorContainer);
    paintText(p, QRectF(left + 24, 0, tw, height()), text, s, Qt::AlignLeft | Qt::AlignVCenter);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    OnlineStatusSource* source = OnlineStatusSource::registered();
    Navigator* nav = Navigator::maybeOf(parentWidget());
    // The strip may sit inside a navigator or around one, so the search goes up first and then
    // down.
    QWidget* target = nav ? nav : parentWidget()->findChild<Navigator*>();
    if (!source || !target) return;
    // The flag may have turned true since the strip was drawn: then nothing opens.
    if (auto snapshot = source->offlineDiagnostics()) openOfflineDiagnosticsSheet(target, *snapshot);
  }
};

}  // namespace

OnlineStatusSource* OnlineStatusSource::registered() { return sourceSlot(); }
void OnlineStatusSource::registerSource(OnlineStatusSource* source) { sourceSlot() = source; }

NoInternetBanner::NoInternetBanner(QWidget* child) : _host(new TopStripHost(child)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(_host);
  // Looked up once, here. A source registered after the banner is built is not followed, and
  // without one the strip stays hidden.
  OnlineStatusSource* source = OnlineStatusSource::registered();
  if (!source) return;
  auto follow = [this](bool online) {
    if (online) {
      _host->setStrip(nullptr);
      _strip = nullptr;
    } else if (!_strip) {
      _strip = new OfflineBar;
      _host->setStrip(_strip);
    }
  };
  connect(source, &OnlineStatusSource::onlineChanged, this, follow);
  // The signal reports only later changes, so the status at this moment has to be applied by hand.
  follow(source->online());
}

bool NoInternetBanner::stripShown() const { return _strip != nullptr; }

// The diagnostics are captured by value, so the sheet shows the state at the time of opening even
// if the connection returns.
Route* openOfflineDiagnosticsSheet(QWidget* context, const OfflineDiagnostics& d) {
  return openAppBottomSheet(context, [d](QWidget*) -> QWidget* {
    const FeedbackTexts& t = feedbackTexts();
    QList<QWidget*> rows{iconTitleRow(Icon::wifiOff, t.noInternetTitle), gap(12),
                         new StyledLabel(offlineReason(d, t), StyledLabel::Role::bodyLarge), gap(12)};
    for (const QString& line : offlineDetailLines(d, t)) {
      auto* l = new StyledLabel(line, StyledLabel::Role::bodySmall);
      // The style is a function of the widget, so its colours are taken from the theme that
      // applies to the label.
      l->setStyle([](const QWidget* c) {
        const ThemeData th = ThemeData::of(c);
        return th.text.bodySmall.withColor(th.colors.onSurfaceVariant);
      });
      rows << l << gap(4);
    }
    rows << gap(20) << closeButton(t.close);
    return new AppBottomSheetBody(column(rows), QMargins(16, 8, 16, 0));
  }, AppSheetOptions{});
}

// ---- toasts ----

AppToastStyle& appToastStyle() {
  static AppToastStyle style = AppToastStyle::pill;
  return style;
}

namespace {

// One toast: fades in, stays its time on the kit clock, fades out 200 ms, removed once.
class ToastEntry : public QWidget {
 public:
  // The clock is remembered so that timers are cancelled on the clock that started them. The toast
  // lets the mouse through, so presses that dismiss it are caught by a filter on the application
  // instead.
  ToastEntry(const QString& text, const ToastOptions& o)
      : _pill(new AppToastPill(text, o.icon, o.applicationCopy)), _clock(&kitClock()), _options(o) {
    _pill->setParent(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _opacity = 0;
    _effect = new QGraphicsOpacityEffect(_pill);
    _effect->setOpacity(0);
    _pill->setGraphicsEffect(_effect);
    if (o.dismissOnPress) qApp->installEventFilter(this);
    QPointer<ToastEntry> self(this);
    _timer = _clock->startTimer(o.shown, [self] {
      // The QPointer turns the call into nothing if the toast was deleted first.
      if (self) self->startHiding();
    });
  }
  ~ToastEntry() override {
    if (_timer) _clock->cancelTimer(_timer);
    if (_removeTimer) _clock->cancelTimer(_removeTimer);
  }
  void fadeIn() { fadeTo(1); }
  bool isRemoved() const { return _removed; }

 protected:
  // Centres the pill 32 pixels above the bottom edge with at least 24 at the sides: in 400 by 800,
  // a pill of 200 by 40 goes to x 100, y 728.
  void resizeEvent(QResizeEvent*) override {
    const int inset = 24;
    const QSize s = _pill->sizeFor(width() - 2 * inset);
    _pill->setGeometry((width() - s.width()) / 2, height() - 32 - s.height(), s.width(), s.height());
  }
  void paintEvent(QPaintEvent*) override {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) {
      // An application-wide filter also sees objects that are not widgets and presses in other
      // windows; both are passed over.
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && w->window() == window()) startHiding();
    }
    return false;  // the press still reaches what lies below
  }

 private:
  // Starts from the current opacity, so a toast dismissed halfway through its fade-in continues
  // from there without a jump.
  void fadeTo(qreal target) {
    QPointer<ToastEntry> self(this);
    animate(this, 200, _opacity, target, QEasingCurve::Linear, [self](qreal v) {
      if (!self) return;
      self->_opacity = v;
      self->_effect->setOpacity(v);
    });
  }
  // Serves both the elapsed time and a press. Removal has its own timer of the same 200 ms as the
  // fade, so it does not depend on the animation reporting its end. A second press during the fade
  // restarts both.
  void startHiding() {
    if (_timer) _clock->cancelTimer(_timer);
    _timer = 0;
    fadeTo(0);
    QPointer<ToastEntry> self(this);
    if (_removeTimer) _clock->cancelTimer(_removeTimer);
    _removeTimer = _clock->startTimer(std::chrono::milliseconds(200), [self] {
      if (self) self->remove();
    });
  }
  void remove() {
    _removeTimer = 0;
    if (_removed) return;
    _removed = true;
    hide();
    // Deletion waits for the event loop because this runs inside a callback started from the toast
    // itself.
    deleteLater();
  }
  AppToastPill* _pill;
  QGraphicsOpacityEffect* _effect;
  app::Clock* _clock;
  ToastOptions _options;
  qreal _opacity;
  app::TimerId _timer = 0, _removeTimer = 0;
  bool _removed = false;
};

}  // namespace

// The toast deletes itself after fading out, so a caller that keeps the result should hold it in a
// QPointer.
QWidget* showAppToastOnOverlay(Overlay* overlay, const QString& text, const ToastOptions& options) {
  if (!overlay || overlay->isClosing()) return nullptr;  // nothing is shown on a closing navigator
  auto* entry = new ToastEntry(text, options);
  overlay->insert(entry);
  entry->fadeIn();
  return entry;
}

// With the card style a sheet is opened in place of the pill, and the result is null although
// something is shown.
QWidget* showAppToast(QWidget* context, const QString& text) {
  if (appToastStyle() == AppToastStyle::card) {
    openAppBottomSheet(context, [text](QWidget*) -> QWidget* {
      auto* body = new AppBottomSheetBody(column({new AppBottomSheetInfoIcon(Icon::infoOutline, QColor::fromRgba(0xFF6E8398)),
                                                  gap(16), new StyledLabel(text, StyledLabel::Role::bodyLarge, Qt::AlignHCenter),
                                                  gap(24)}),
                                          QMargins(16, 8, 16, 0));
      auto* scope = new AutoCloseScope(body, std::chrono::milliseconds(2000), nullptr, false, true);
      QPointer<AutoCloseScope> guard(scope);
      // The count-down's end closes the sheet when it is still shown.
      QObject::connect(scope, &AutoCloseScope::progressChanged, scope, [guard] {
        // progressChanged arrives repeatedly during the count-down; only after it has fired is the
        // route closed.
        if (guard && guard->hasFired()) closeRoute(guard);
      });
      return scope;
    });
    return nullptr;
  }
  return showAppToastOnOverlay(Overlay::rootOf(context), text, ToastOptions{true, false, Icon::none});
}

// Uses the pill whatever appToastStyle() says.
QWidget* showApplicationToast(QWidget* context, const QString& text, Icon icon, std::chrono::milliseconds shown) {
  return showAppToastOnOverlay(Overlay::rootOf(context), text, ToastOptions{false, true, icon, shown});
}

// The text reaches the clipboard in any case; the toast is left out when the context is gone or
// hidden.
QCoro::Task<> copyToClipboardWithToast(QWidget* context, QString text, QString toastText) {
  QPointer<QWidget> ctx(context);
  QGuiApplication::clipboard()->setText(text);
  if (ctx && ctx->isVisible()) showApplicationToast(ctx, toastText);
  co_return;
}

// ---- the loading overlay ----

namespace {

// State of the single loading overlay. A null entry means that none is shown, whatever the count
// says: if the widget is destroyed along with its window, the QPointer clears itself and the next
// show starts again at one holder.
struct OverlaySlots {
  QPointer<QWidget> entry;
  QPointer<Route> route;
  QPointer<QWidget> focusBefore;
  QString text;
  int holders = 0;  // shows not yet matched by a hide
};
OverlaySlots& overlaySlots() {
  static OverlaySlots s;
  return s;
}
// Only the address matters: it identifies this overlay's pop blocker, so that hide() removes the
// one that show added.
const QObject* overlayKey() {
  static QObject key;
  return &key;
}

class LoadingOverlayEntry : public QWidget {
 public:
  void setText(const QString& text) {
    _text = text;
    update();
  }
  explicit LoadingOverlayEntry(QString text) : _text(std::move(text)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // With reduced motion the spinner is drawn standing still.
    if (!Motion::reduced()) {
      loopPhase(this, 900, [this](qreal phase) {
        _phase = phase;
        update();
      });
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool dark = ThemeData::of(this).isDark();
    p.fillRect(rect(), dark ? QColor::fromRgba(0xE80D1628) : QColor(0, 0, 0, 102));
    // Includes the 16-pixel gap below the spinner, which is why the text rectangle further down
    // subtracts it again. A text 20 high gives textH 36 and a box height of 36 + 36 + 48 = 120.
    const qreal textH = _text.isEmpty() ? 0 : 16 + textHeight(_text, TextStyle{16, 400, Qt::white}.scaledFor(this), 240, 0);
    // Without text the box is 84 wide. With text it fits the text plus 48 of padding, between 84
    // and 288: a text of 100 gives 148, and longer ones wrap at 240.
    const qreal boxW = _text.isEmpty() ? 36 + 48 : std::min(288.0, std::max(84.0, textWidth(_text, TextStyle{16}.scaledFor(this)) + 48));
    const QRectF box((width() - boxW) / 2, (height() - 36 - textH - 48) / 2, boxW, 36 + textH + 48);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor::fromRgba(0xF2182842) : QColor(0, 0, 0, 166));
    p.drawRoundedRect(box, 12, 12);
    paintSpinner(p, QRectF(box.center().x() - 18, box.top() + 24, 36, 36), Qt::white, _phase, 4);
    if (!_text.isEmpty()) {
      paintText(p, QRectF(box.left() + 24, box.top() + 24 + 36 + 16, box.width() - 48, textH - 16), _text,
                TextStyle{16, 400, Qt::white}.scaledFor(this), Qt::AlignHCenter, 0);
    }
  }
  // The barrier swallows every press and key.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void wheelEvent(QWheelEvent* e) override { e->accept(); }
  void keyPressEvent(QKeyEvent* e) override { e->accept(); }

 private:
  QString _text;
  qreal _phase = 0;
};

}  // namespace

// A further show only adds a holder: the first text stays, and the new context is not even looked
// at. Each show that counted needs its own hide().
void LoadingOverlay::show(QWidget* context, const QString& text, bool showText) {
  if (overlaySlots().entry) {
    ++overlaySlots().holders;
    return;
  }
  Overlay* overlay = Overlay::rootOf(context);
  if (!overlay) return;
  showOnOverlay(overlay, text, showText, context);
}

void LoadingOverlay::showOnOverlay(Overlay* overlay, const QString& text, bool showText, QWidget* routeContext) {
  OverlaySlots& s = overlaySlots();
  // Repeated here because this method can also be called directly.
  if (s.entry) {
    ++s.holders;
    return;
  }
  if (!overlay) return;
  s.holders = 1;
  s.text = showText && !text.isEmpty() ? text : QString();
  // Has to be read before the entry takes the focus below, or hide() would have nothing to give it
  // back to.
  s.focusBefore = QApplication::focusWidget();
  auto* entry = new LoadingOverlayEntry(s.text);
  s.entry = entry;
  overlay->insert(entry);
  // Beneath the lock screen it leaves the keyboard to the lock.
  if (!isCoveredByHeldEntry(overlay, entry)) entry->setFocus(Qt::OtherFocusReason);
  // Prefers the route around the caller and falls back to the navigator's current one. The blocker
  // keeps that route from being popped while the work runs.
  Route* route = routeContext ? Route::of(routeContext) : nullptr;
  if (!route) {
    Navigator* nav = Navigator::maybeOf(overlay);
    route = nav ? nav->current() : nullptr;
  }
  if (route) {
    s.route = route;
    route->addPopBlocker(overlayKey());
  }
}

// Counts down and removes the overlay with the last holder: after two shows, the first hide leaves
// one holder and the overlay, the second takes it away. Extra calls with no overlay do nothing.
void LoadingOverlay::hide() {
  OverlaySlots& s = overlaySlots();
  if (!s.entry) return;
  // The overlay stays while another task that showed it still runs.
  if (--s.holders > 0) return;
  s.holders = 0;
  QWidget* entry = s.entry;
  // Cleared before the widget goes, so isShown() is already false and a new show creates a fresh
  // entry while the old one awaits deletion.
  s.entry = nullptr;
  entry->hide();
  entry->deleteLater();
  if (s.route) s.route->removePopBlocker(overlayKey());
  s.route = nullptr;
  // The focus returns only if its former owner still exists and is visible.
  if (s.focusBefore && s.focusBefore->isVisible()) s.focusBefore->setFocus(Qt::OtherFocusReason);
  s.text.clear();
}

bool LoadingOverlay::isShown() { return overlaySlots().entry != nullptr; }
QWidget* LoadingOverlay::entry() { return overlaySlots().entry; }
Route* LoadingOverlay::blockedRoute() { return overlaySlots().route; }
QString LoadingOverlay::shownText() { return overlaySlots().text; }

// Replaces the text for all holders, and shows it even if the overlay was opened without text.
// Does nothing when no overlay is up.
void setLoadingOverlayText(const QString& text) {
  OverlaySlots& s = overlaySlots();
  if (!s.entry) return;
  s.text = text;
  // The cast holds because showOnOverlay() is the only place that fills the entry, and it creates
  // this type.
  static_cast<LoadingOverlayEntry*>(s.entry.data())->setText(text);
}

// Pairs one show with one hide around the action, including when it throws. The error is kept
// until the overlay is released and then passed on to the caller.
QCoro::Task<> runWithLoadingOverlay(QWidget* context, std::function<QCoro::Task<>()> action, bool showText, QString text) {
  LoadingOverlay::show(context, text, showText);
  std::exception_ptr failure;
  try {
    QCoro::Task<> running = action();
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  LoadingOverlay::hide();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kit
