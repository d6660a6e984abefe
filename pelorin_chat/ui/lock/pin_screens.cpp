/*
 * Proves the owner's presence and lets the user create, change and configure the PIN, through
 * coroutines that push a page or sheet and await its result. confirmOwner falls back from
 * biometrics to a PIN page; ensurePinConfigured leads into runPinSetupFlow, which ends when
 * SecuritySetupScreen::done pops the root route with true. The pages with a PIN pad drive it by
 * handing it new options at each step, and its completion callback answers whether the typed
 * digits were accepted. A page may close during a co_await, so its coroutines test a QPointer
 * before touching it again. PinScreenHooks is the shared link to the application, and unset hooks
 * are tolerated.
 */
#include "ui/lock/pin_screens.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/shell/product_logo.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace app {

namespace {

QWidget* background() { return PinScreenHooks::buildBackground ? PinScreenHooks::buildBackground() : nullptr; }

// A close button that asks the root navigator to pop (the whole flow, no result).
QWidget* closeFlowButton(QWidget* context) {
  auto* button = new kit::CompactIconButton(kit::Icon::close);
  // Using the page as the connection's context ends the connection with the page. The root is
  // looked up at click time, and popping without a value makes runPinSetupFlow return false.
  QObject::connect(button, &QAbstractButton::clicked, context, [context] {
    if (kit::Navigator* root = kit::Navigator::rootOf(context); root && root->canPop()) root->pop();
  });
  return button;
}

// Builds the frame that the PIN pages share. It sets no prompt or callback, so the caller must
// still give the pad its options, and must size the scaffold in its own resizeEvent.
kit::PinPadScaffold* pinPage(QWidget* owner, const QString& appBarTitle, QWidget* leading) {
  kit::PinPadScaffoldOptions options;
  options.logo = paintProductLogo;
  options.appBar = new kit::CompactAppBar(appBarTitle, leading);
  options.background = background();
  return new kit::PinPadScaffold(std::move(options), owner);
}

// A failed read is logged and gives 4, the same length the pages start with, so the caller needs
// no error handling of its own.
QCoro::Task<int> storedPinLength() {
  int length = 4;
  try {
    auto read = PinStore::instance().pinLength();
    length = co_await read;
  } catch (...) {
    qInfo().noquote() << "[PIN] length:" << describeException(std::current_exception());
  }
  co_return length;
}

// The confirm-PIN page of the owner confirmation: closes its route with true
// for the right PIN.
class ConfirmPinScreen : public QWidget {
 public:
  ConfirmPinScreen(QString reason, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfirmPinScreen"));
    _scaffold = pinPage(this, reason, new kit::AppBarBackButton());
    kit::PinPadOptions options;
    options.prompt = textsFor(this).pinEnterPrompt();
    options.showClearKey = true;
    options.onCompleted = [this](QString pin) { return onCompleted(std::move(pin)); };
    _scaffold->pad()->setOptions(options);
    // The pad is usable with its default length straight away; the stored length follows when the
    // read completes.
    fireAndForget(readLength(), QStringLiteral("ConfirmOwner/length"));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _scaffold->setGeometry(rect()); }

 private:
  QCoro::Task<> readLength() {
    QPointer self(this);
    auto read = storedPinLength();
    const int length = co_await read;
    if (!self) co_return;
    // Starts from the pad's current options so that the prompt, clear key and completion callback
    // survive; only the length changes.
    kit::PinPadOptions options = _scaffold->pad()->options();
    options.length = length;
    _scaffold->pad()->setOptions(options);
  }
  QCoro::Task<bool> onCompleted(QString pin) {
    QPointer self(this);
    auto attempt = attemptPin(QPointer<QObject>(this), std::move(pin));
    const PinAttemptResult result = co_await attempt;
    // The page can be gone once the attempt completes; the route must then not be closed through
    // it.
    if (!self) co_return false;
    if (result == PinAttemptResult::ok) {
      kit::closeRoute(this, true);
      co_return true;
    }
    // A wrong PIN leaves the page open for another try. Any result other than ok or wrong abandons
    // the page and returns to the navigator's first route.
    if (result == PinAttemptResult::wrong) {
      fireAndForget(maybeWarnLastAttempt(QPointer<QObject>(this)), QStringLiteral("ConfirmOwner/lastAttempt"));
    } else if (kit::Navigator* navigator = kit::Navigator::rootOf(this)) {
      navigator->popUntilFirst();
    }
    co_return false;
  }
  kit::PinPadScaffold* _scaffold;
};

// Requires PinScreenHooks::localAuth to be set, since it is dereferenced here; confirmOwner checks
// that first. The prompt goes through BiometricPromptGate instead of being started directly.
QCoro::Task<bool> biometricCheck(QString reason) {
  LocalAuthentication* auth = PinScreenHooks::localAuth;
  auto prompt = BiometricPromptGate::run<bool>([auth, reason] { return authenticateBiometric(*auth, reason); });
  const bool ok = co_await prompt;
  co_return ok;
}

}  // namespace

// Any negative value means never. 60 has no case of its own: it takes the default label, as would
// an unlisted value such as 45. A new choice in chooseRelockSeconds therefore needs a case here
// too.
QString relockLabel(const AppLocalizations& l10n, int seconds) {
  if (seconds < 0) return l10n.relockNever();
  switch (seconds) {
    case 0:
      return l10n.relockAlways();
    case 30:
      return l10n.relockAfter30s();
    case 300:
      return l10n.relockAfter5m();
    case 600:
      return l10n.relockAfter10m();
    default:
      return l10n.relockAfter1m();
  }
}

// Zero and below read as off; 5 gives the attempts label with 5 in it.
QString pinWipeLabel(const AppLocalizations& l10n, int threshold) {
  return threshold > 0 ? l10n.pinWipeAttempts(threshold) : l10n.pinWipeOff();
}

namespace {
QCoro::Task<std::optional<int>> chooseValue(QWidget* context, QString title, QList<kit::ChoiceItem> items, int current) {
  kit::SingleChoiceOptions options;
  options.title = title;
  options.selected = current;
  auto pick = kit::showSingleChoiceSheet<int>(context, items, options);
  const std::optional<int> chosen = co_await pick;
  co_return chosen;
}
}  // namespace

QCoro::Task<std::optional<int>> chooseRelockSeconds(QWidget* context, int current) {
  const AppLocalizations l10n = textsFor(context);
  QList<kit::ChoiceItem> items;
  // 0 locks at each return and -1 never does, so the list runs from the strictest choice to the
  // loosest.
  for (int value : {0, 30, 60, 300, 600, -1}) items.append({relockLabel(l10n, value), value});
  return chooseValue(context, l10n.relockTitle(), items, current);
}

QCoro::Task<std::optional<int>> choosePinWipeThreshold(QWidget* context, int current) {
  const AppLocalizations l10n = textsFor(context);
  QList<kit::ChoiceItem> items;
  for (int value : {0, 3, 5, 7}) items.append({pinWipeLabel(l10n, value), value});
  return chooseValue(context, l10n.pinWipeTitle(), items, current);
}

// ---- owner confirmation -------------------------------------------------------

QCoro::Task<bool> confirmOwner(QPointer<QWidget> context, QString reason) {
  bool enabled = false;
  try {
    auto read = SecurityFlags::biometricsEnabled();
    enabled = co_await read;
  } catch (...) {
    // An unreadable flag counts as biometrics switched off, so the owner is asked for the PIN.
    enabled = false;
  }
  if (enabled && PinScreenHooks::localAuth) {
    try {
      auto allowed = biometricPromptAllowedNow();
      const bool now = co_await allowed;
      if (now) {
        auto check = biometricCheck(reason);
        const bool ok = co_await check;
        // Only a successful check ends here. A refused one, a prompt not allowed now and an
        // exception all carry on to the PIN page below.
        if (ok) co_return true;
      } else {
        qInfo() << "[ConfirmOwner] app not in foreground - PIN first, biometrics on resume";
      }
    } catch (...) {
      qInfo().noquote() << "[ConfirmOwner] biometrics failed:" << describeException(std::current_exception()) << "\n"
                        << currentStackTrace();
    }
  }
  // The biometric steps may have taken a while, so the context is tested only now, right before it
  // is needed to find the navigator.
  if (!context) co_return false;
  kit::Navigator* root = kit::Navigator::rootOf(context);
  if (!root) co_return false;
  auto* route = root->push(new kit::PageRoute([reason](QWidget* c) { return new ConfirmPinScreen(reason, c); }));
  auto result = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> confirmed = co_await result;
  // A route closed without a value, for example by going back, counts as not confirmed.
  co_return confirmed.value_or(false);
}

QCoro::Task<bool> runPinSetupFlow(QPointer<QWidget> context) {
  if (!context) co_return false;
  kit::Navigator* root = kit::Navigator::rootOf(context);
  if (!root) co_return false;
  // The flow is a single route on the root navigator, and its pages live inside AuthFlowHost. One
  // pop on the root thus ends the whole flow, whichever page is showing.
  auto* route = root->push(new kit::PageRoute([](QWidget* c) {
    return new kit::AuthFlowHost([](QWidget* page) { return new PinSetupScreen(page); }, background(), c);
  }));
  route->name = QStringLiteral("pinSetupFlow");
  auto result = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> done = co_await result;
  // Also false when the caller's widget has gone, even though the PIN was then set, so that the
  // caller does not continue on a dead context.
  co_return done.value_or(false) && context;
}

QCoro::Task<bool> ensurePinConfigured(QPointer<QWidget> context, std::optional<QString> message) {
  // Without the pinConfigured hook no PIN is assumed, and the user is asked to set one up.
  if (PinScreenHooks::pinConfigured && PinScreenHooks::pinConfigured()) co_return true;
  if (!context) co_return false;
  const AppLocalizations l10n = textsFor(context);
  auto ask = kit::showAppConfirmBottomSheet(context, l10n.cancel(), l10n.hvPairSetUpPinAction(), kit::Icon::key,
                                            message.value_or(l10n.pinRequiredGenericMessage()));
  const std::optional<bool> confirmed = co_await ask;
  // Dismissing the sheet gives no value and counts as a refusal, like Cancel.
  if (!confirmed.value_or(false) || !context) co_return false;
  auto flow = runPinSetupFlow(context);
  const bool done = co_await flow;
  co_return done && context;
}

// ---- PIN set-up ------------------------------------------------------------------

PinSetupScreen::PinSetupScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PinSetupScreen"));
  _scaffold = pinPage(this, textsFor(this).pinSetupTitle(), closeFlowButton(this));
  refresh();
}

void PinSetupScreen::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

// _first decides the step: empty while the PIN is being created, filled while it is being
// repeated. Call this after each change to _first or _length, because the pad shows only what it
// was last given.
void PinSetupScreen::refresh() {
  const AppLocalizations l10n = textsFor(this);
  kit::PinPadOptions options;
  options.length = _length;
  options.showClearKey = true;
  options.prompt = _first ? l10n.pinRepeatPrompt() : l10n.pinCreatePrompt();
  options.onCompleted = [this](QString pin) { return onCompleted(std::move(pin)); };
  // The length can be changed only before the first entry; in the repeat step a different length
  // could never match.
  if (!_first) {
    options.onLengthChanged = [this](int length) {
      // Keeps the length within 4 to 8: a request for 3 stays at 4, one for 9 at 8.
      _length = qBound(4, length, 8);
      refresh();
    };
  }
  _scaffold->pad()->setOptions(std::move(options));
}

QCoro::Task<bool> PinSetupScreen::onCompleted(QString pin) {
  if (!_first) {
    // Nothing is stored yet. The first entry is only remembered, and accepting it moves the pad on
    // to the repeat prompt.
    _first = pin;
    refresh();
    co_return true;
  }
  if (pin != *_first) {
    // After 1234 and then 1243 both entries are dropped and the user creates a PIN anew, with the
    // chosen length kept.
    _first.reset();
    refresh();
    co_return false;
  }
  // Runs detached so that the pad gets its answer without waiting for the save and for the
  // biometrics question.
  fireAndForget(finish(std::move(pin)), QStringLiteral("PinSetup/finish"));
  co_return true;
}

QCoro::Task<> PinSetupScreen::finish(QString pin) {
  QPointer self(this);
  // The PIN must be saved before setPinConfigured reports it; if the save throws, neither hook
  // below is called.
  auto save = PinStore::instance().savePin(pin);
  co_await save;
  // Unlocked first: a configured PIN on a locked state would show the gate's
  // lock for a moment, and the gate's lock dismisses the flow above it.
  if (PinScreenHooks::unlockApp) PinScreenHooks::unlockApp();
  if (PinScreenHooks::setPinConfigured) PinScreenHooks::setPinConfigured(true);
  bool useBiometrics = false;
  // The hooks above are called even if the page has closed, but the question needs the page as its
  // parent. Without an answer biometrics stay off.
  if (PinScreenHooks::localAuth && self) {
    const AppLocalizations l10n = textsFor(this);
    kit::ConfirmSheetOptions options;
    options.title = l10n.pinBiometricsTitle();
    auto ask = kit::showAppConfirmBottomSheet(this, l10n.pinBiometricsNotNow(), l10n.pinBiometricsEnable(),
                                              kit::Icon::fingerprint, l10n.pinBiometricsQuestion(), options);
    const std::optional<bool> answer = co_await ask;
    useBiometrics = answer.value_or(false);
  }
  // Written in either case, so a yes left over from an earlier PIN does not carry over to this
  // one.
  auto store = SecurityFlags::setBiometricsEnabled(useBiometrics);
  co_await store;
  if (!self) co_return;
  // Looked up from the parent, this finds the navigator inside the flow that holds this page, not
  // the root that holds the flow.
  kit::Navigator* flow = kit::Navigator::maybeOf(parentWidget());
  if (!flow) co_return;
  // Replacing the bottom route and popping everything above it leaves the settings page alone,
  // with no PIN page to go back to.
  flow->replaceFirst(new kit::PageRoute([](QWidget* c) { return new SecuritySetupScreen(c); }));
  while (flow->canPop()) flow->pop();
}

// ---- default lock settings ------------------------------------------------------

SecuritySetupScreen::SecuritySetupScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SecuritySetupScreen"));
  _content = new QWidget;
  auto* scaffold = new kit::AuthScaffold(_content, background(), this);
  scaffold->setObjectName(QStringLiteral("SecuritySetupScaffold"));
  // Shows the defaults, 5 attempts and 60 seconds, until load has read the stored values and
  // builds the rows again.
  rebuildRows();
  fireAndForget(load(), QStringLiteral("SecuritySetup/load"));
}

void SecuritySetupScreen::resizeEvent(QResizeEvent*) {
  if (auto* scaffold = findChild<kit::AuthScaffold*>(QString(), Qt::FindDirectChildrenOnly)) scaffold->setGeometry(rect());
}

QCoro::Task<> SecuritySetupScreen::load() {
  QPointer self(this);
  auto threshold = SecurityFlags::pinWipeThreshold();
  const int wipe = co_await threshold;
  auto relock = SecurityFlags::relockSeconds();
  const int seconds = co_await relock;
  // Both values are read before either field is set, so the rows never show one stored value
  // beside one default, and a read that throws leaves both fields as they were.
  if (!self) co_return;
  _wipeThreshold = wipe;
  _relockSeconds = seconds;
  rebuildRows();
}

// Rebuilds the whole content from the two fields, so call it after changing either. Pointers to
// the earlier rows are invalid afterwards.
void SecuritySetupScreen::rebuildRows() {
  const AppLocalizations l10n = textsFor(this);
  // A widget takes no second layout while it still has one, so the old one goes first. Deleting a
  // layout leaves its widgets alive, which is why the children are deleted separately.
  delete _content->layout();
  qDeleteAll(_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  auto* layout = new QVBoxLayout(_content);
  layout->setContentsMargins(24, 32, 24, 24);
  layout->setSpacing(12);
  auto label = [this](const QString& text, const QString& name, int size, int weight) {
    auto* l = new QLabel(text, _content);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    QFont f = l->font();
    f.setPixelSize(size);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    return l;
  };
  auto* icon = new QLabel(_content);
  icon->setFixedSize(64, 64);
  // Sized in device pixels: at a ratio of 2 the pixmap is 128 by 128, while the painting below
  // still works in 64 by 64 units and stays sharp.
  QPixmap picture(64 * devicePixelRatio(), 64 * devicePixelRatio());
  picture.setDevicePixelRatio(devicePixelRatio());
  picture.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is handed to the label.
    QPainter p(&picture);
    kit::paintIcon(p, kit::Icon::lock, QRectF(0, 0, 64, 64), QColor::fromRgb(kit::kBrandBlue));
  }
  icon->setPixmap(picture);
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  layout->addWidget(label(l10n.security(), QStringLiteral("SecurityTitle"), 24, 700));
  layout->addWidget(label(l10n.securitySetupIntro(), QStringLiteral("SecurityIntro"), 15, 400));
  kit::SettingsListRow::Options wipe;
  wipe.title = l10n.pinWipeTitle();
  wipe.trailingText = pinWipeLabel(l10n, _wipeThreshold);
  wipe.showChevron = true;
  wipe.onTap = [this] { fireAndForget(chooseWipeThreshold(), QStringLiteral("SecuritySetup/wipe")); };
  auto* wipeRow = new kit::SettingsListRow(wipe);
  wipeRow->setObjectName(QStringLiteral("WipeRow"));
  layout->addWidget(wipeRow);
  kit::SettingsListRow::Options relock;
  relock.title = l10n.relockTitle();
  relock.trailingText = relockLabel(l10n, _relockSeconds);
  relock.showChevron = true;
  relock.onTap = [this] { fireAndForget(chooseRelockDelay(), QStringLiteral("SecuritySetup/relock")); };
  auto* relockRow = new kit::SettingsListRow(relock);
  relockRow->setObjectName(QStringLiteral("RelockRow"));
  layout->addWidget(relockRow);
  layout->addWidget(label(l10n.securitySetupHint(), QStringLiteral("SecurityHint"), 13, 400));
  layout->addStretch(1);
  auto* done = new kit::PrimaryButton(l10n.securitySetupDone(), _content);
  done->setObjectName(QStringLiteral("SecurityDone"));
  // The explicit this-> is needed because the local button named done hides the method.
  done->setOnPressed([this] { this->done(); });
  layout->addWidget(done);
}

QCoro::Task<> SecuritySetupScreen::chooseWipeThreshold() {
  QPointer self(this);
  auto pick = choosePinWipeThreshold(this, _wipeThreshold);
  const std::optional<int> chosen = co_await pick;
  // A dismissed sheet or the value already set writes nothing and so leaves the failed count
  // alone.
  if (!self || !chosen || *chosen == _wipeThreshold) co_return;
  _wipeThreshold = *chosen;
  rebuildRows();
  auto store = SecurityFlags::setPinWipeThreshold(*chosen);
  co_await store;
  // Starts counting afresh under the new limit. Otherwise 4 failures gathered under a limit of 5
  // would already be past a new limit of 3. No member is used after these writes, so the page may
  // close meanwhile.
  auto reset = SecurityFlags::setPinFailedCount(0);
  co_await reset;
}

QCoro::Task<> SecuritySetupScreen::chooseRelockDelay() {
  QPointer self(this);
  auto pick = chooseRelockSeconds(this, _relockSeconds);
  const std::optional<int> chosen = co_await pick;
  if (!self || !chosen || *chosen == _relockSeconds) co_return;
  // The row shows the new delay at once, before the write has completed.
  _relockSeconds = *chosen;
  rebuildRows();
  auto store = SecurityFlags::setRelockSeconds(*chosen);
  co_await store;
}

void SecuritySetupScreen::done() {
  // Pops the root navigator, not the flow's own, so the set-up route closes with the true that
  // runPinSetupFlow awaits.
  if (kit::Navigator* root = kit::Navigator::rootOf(this)) root->pop(true);
}

// ---- changing the PIN --------------------------------------------------------------

ChangePinScreen::ChangePinScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChangePinScreen"));
  _scaffold = pinPage(this, textsFor(this).changePinTitle(), new kit::AppBarBackButton());
  // The pad starts at length 4 and is refreshed once loadLength knows the stored PIN's length.
  refresh();
  fireAndForget(loadLength(), QStringLiteral("ChangePin/length"));
}

QCoro::Task<> ChangePinScreen::loadLength() {
  QPointer self(this);
  auto read = storedPinLength();
  const int length = co_await read;
  if (!self) co_return;
  _storedLength = length;
  refresh();
}

void ChangePinScreen::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

// Gives the pad the options of the current step. The old and new lengths are kept apart, so a
// stored PIN of 6 digits can be replaced by one of 4; the confirm step reuses the new length
// without offering to change it.
void ChangePinScreen::refresh() {
  const AppLocalizations l10n = textsFor(this);
  kit::PinPadOptions options;
  options.showClearKey = true;
  options.onCompleted = [this](QString pin) { return onCompleted(std::move(pin)); };
  switch (_step) {
    case Step::current:
      options.prompt = l10n.pinCurrentPrompt();
      options.length = _storedLength;
      break;
    case Step::fresh:
      options.prompt = l10n.pinNewPrompt();
      options.length = _newLength;
      options.onLengthChanged = [this](int length) {
        _newLength = qBound(4, length, 8);
        refresh();
      };
      break;
    case Step::confirm:
      options.prompt = l10n.pinRepeatNewPrompt();
      options.length = _newLength;
      break;
  }
  _scaffold->pad()->setOptions(std::move(options));
}

// Moves from current to fresh to confirm, one step for each accepted entry. The step is changed
// before refresh, which reads it to choose the prompt and length.
QCoro::Task<bool> ChangePinScreen::onCompleted(QString pin) {
  QPointer self(this);
  switch (_step) {
    case Step::current: {
      auto attempt = attemptPin(QPointer<QObject>(this), pin);
      const PinAttemptResult result = co_await attempt;
      if (!self) co_return false;
      if (result == PinAttemptResult::ok) {
        _step = Step::fresh;
        refresh();
        co_return true;
      }
      // A wrong PIN keeps this step; any other failure leaves for the navigator's first route.
      if (result == PinAttemptResult::wrong) {
        fireAndForget(maybeWarnLastAttempt(QPointer<QObject>(this)), QStringLiteral("ChangePin/lastAttempt"));
      } else if (kit::Navigator* navigator = kit::Navigator::rootOf(this)) {
        navigator->popUntilFirst();
      }
      co_return false;
    }
    case Step::fresh:
      _firstNew = pin;
      _step = Step::confirm;
      refresh();
      co_return true;
    case Step::confirm: {
      // A mismatch returns to the new PIN, not to the current one, which has already been proven.
      // The stored PIN is untouched until both entries agree.
      if (pin != _firstNew) {
        _firstNew.reset();
        _step = Step::fresh;
        refresh();
        co_return false;
      }
      auto save = PinStore::instance().savePin(pin);
      co_await save;
      // The new PIN is already saved here, so the entry counts as accepted even if the page has
      // gone; only the toast and the closing are skipped.
      if (!self) co_return true;
      kit::showApplicationToast(this, textsFor(this).pinChangedToast());
      kit::closeRoute(this, true);
      co_return true;
    }
  }
  co_return false;
}

}  // namespace app
