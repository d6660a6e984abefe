/*
 * Builds and runs the bottom sheets that lead the user through linking the companion. The wizard
 * view redraws itself from the service's state whenever that changes, and its buttons arm the
 * pending link and open the download page, bring the companion to the front, or close the wizard
 * and start the pairing. The show functions each open a route and wait for it to close, while the
 * build functions only assemble widgets. The code sheet and the pairing flow share one
 * HvPairingDone, whose value ends the sheet. Because widgets can vanish during a wait, contexts
 * are held in QPointers and tested again afterwards.
 */
#include "ui/hv/hv_link_wizard.h"

#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/step_wizard.h"
#include "app_ui_kit/theme.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

kit::StyledLabel* label(const QString& text, kit::StyledLabel::Role role, Qt::Alignment align = Qt::AlignLeft) {
  return new kit::StyledLabel(text, role, align);
}

// A label of rich text (a bold name, a link) in the body style of the context.
QLabel* richLabel(const QWidget* context, const QString& html) {
  // The text is read as markup where it contains tags, so callers escape the parts that are meant
  // literally.
  auto* label = new QLabel(html);
  label->setWordWrap(true);
  const kit::TextStyle style = kit::textThemeOf(context).bodyMedium;
  label->setFont(style.font());
  const kit::ColorScheme colors = kit::ThemeData::of(context).colors;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors.onSurface);
  palette.setColor(QPalette::Link, colors.primary);
  label->setPalette(palette);
  return label;
}

// The brand header of the companion's sheets: its logo and a title.
QWidget* brandHeader(const QString& logoAsset, const QString& title) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("HvBrandHeader"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* logo = new QLabel;
  logo->setObjectName(QStringLiteral("HvLogo"));
  logo->setPixmap(QPixmap(logoAsset).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  // The scaled logo keeps its proportions and may be narrower than 40 pixels; the fixed box keeps
  // the title at the same indent.
  logo->setFixedSize(40, 40);
  layout->addWidget(logo);
  layout->addWidget(label(title, kit::StyledLabel::Role::titleLarge), 1);
  return row;
}

// Closes the sheet route once, whether or not it is the top one.
void closeOnce(QPointer<kit::Route> route) {
  // A route can be closed by the user, a lock screen or the end of the pairing, in any order.
  // Whichever comes second finds it gone, completed or without a navigator and does nothing.
  if (!route || route->isCompleted() || !route->navigator()) return;
  route->navigator()->removeRoute(route);
}

// Takes its arguments by value because the view that started it may be destroyed while the pairing
// runs. The offer for the chat is made only when the pairing ended linked and the wizard was
// opened with a chat.
QCoro::Task<> runWizardPairing(HvLinkWizardPorts ports, QPointer<QWidget> opener, QString chatId) {
  if (!opener || !ports.startPairing) co_return;
  QCoro::Task<> pairing = ports.startPairing(opener);
  co_await std::move(pairing);
  if (ports.hv && ports.hv->linked() && !chatId.isEmpty()) HvSlots::hvTryOfferNotifier.set(chatId);
}

}  // namespace

int hvWizardCurrentStep(bool presentOnDevice, std::optional<bool> identity, bool linked) {
  // An unknown profile counts like a missing one, and presence outranks the link: absent with a
  // profile and a link still gives step 0. Present with a profile gives 1, and 2 once linked.
  if (!presentOnDevice || identity != std::optional<bool>(true)) return 0;
  return linked ? 2 : 1;
}

QUrl hvCompanionWebSite() { return QUrl(l10nCompanionWebSite()); }
// The path is appended as plain text, so the site's address must not end in a slash.
QUrl hvCompanionDownloadPage() { return QUrl(l10nCompanionWebSite() + QStringLiteral("/download")); }

// The texts are kept by address and must outlive the view. The style context is held weakly, and
// rebuild() falls back to the view itself once it is gone.
HvLinkWizardView::HvLinkWizardView(QWidget* context, HvLinkWizardPorts ports, QString chatId, std::function<void()> close,
                                   QWidget* parent)
    : QWidget(parent),
      _texts(&AppLocalizations::of(context)),
      _styleContext(context),
      _ports(std::move(ports)),
      _chatId(std::move(chatId)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("HvLinkWizard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // The view is the receiver, so Qt drops the connection when the view is destroyed.
  if (_ports.hv) connect(_ports.hv, &HvService::changed, this, &HvLinkWizardView::rebuild);
  rebuild();
}

// Replaces the whole content instead of updating it, so a pointer obtained from steps() is out of
// date after the next change of the link.
void HvLinkWizardView::rebuild() {
  const AppLocalizations& texts = *_texts;
  // The cast holds because the constructor installs a QVBoxLayout before its first call.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deletion is deferred because the change may come from a handler of one of these very
    // widgets, which must survive until control is back in the event loop. The layout item is not
    // a QObject and is freed at once.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const QWidget* styleContext = _styleContext ? _styleContext.data() : this;
  auto* intro = richLabel(styleContext, QStringLiteral("<b>Hushvane </b>") + texts.hvWizardIntro().toHtmlEscaped());
  intro->setObjectName(QStringLiteral("HvWizardIntro"));
  layout->addWidget(intro);
  const QUrl site = hvCompanionWebSite();
  for (const QString& bullet : {texts.hvWizardBulletOffline(), texts.hvWizardBulletKeys()}) {
    layout->addWidget(label(QStringLiteral("•  ") + bullet, kit::StyledLabel::Role::bodyMedium));
  }
  auto* more = richLabel(styleContext, QStringLiteral("•  ") + texts.hvWizardBulletMore().toHtmlEscaped() +
                                           QStringLiteral(" <a href=\"") + site.toString().toHtmlEscaped() +
                                           QStringLiteral("\">") + site.host().toHtmlEscaped() + QStringLiteral("</a>"));
  more->setObjectName(QStringLiteral("HvWizardMore"));
  more->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // QLabel reports the link instead of opening it, since opening external links is off by default;
  // the port decides what happens with the address.
  connect(more, &QLabel::linkActivated, this, [this, site] {
    if (_ports.openUrl) _ports.openUrl(site);
  });
  layout->addWidget(more);

  const bool present = _ports.hv && _ports.hv->isPresentOnDevice();
  _current = hvWizardCurrentStep(present, _ports.hv ? _ports.hv->identity() : std::nullopt,
                                 _ports.hv && _ports.hv->linked());
  // The step handlers hold the view weakly, so a press that is handled after the view has gone
  // does nothing.
  QPointer<HvLinkWizardView> self(this);
  kit::WizardStep first;
  if (present) {
    first = {texts.hvWizardStepSignIn(), texts.hvWizardStepProfileHint(), texts.hvEnterApp(), [self] {
               if (self && self->_ports.hv) fireAndForget(self->_ports.hv->bringToFront(), QStringLiteral("HV wizard open app"));
             }};
  } else {
    first = {texts.hvWizardStepInstall(), texts.hvWizardStepInstallHint(), texts.hvInstallAction(),
             [self] { if (self) fireAndForget(self->onInstall(), QStringLiteral("HV wizard install")); }};
  }
  kit::WizardStep second{texts.hvWizardStepPair(), texts.hvWizardStepPairHint(), texts.hvConnect(),
                         [self] { if (self) fireAndForget(self->onConnect(), QStringLiteral("HV wizard connect")); }};
  // The last step has no label and no handler: there is nothing left to press here once the link
  // exists.
  kit::WizardStep third{texts.hvWizardStepWrite(), texts.hvWizardStepWriteHint(), QString(), {}};
  _steps = new kit::StepWizard({first, second, third}, _current);
  _steps->setObjectName(QStringLiteral("HvWizardSteps"));
  layout->addWidget(_steps);
  updateGeometry();
}

// The pending link is stored before the browser takes the user away, so that the return to the
// foreground finds it. If the view goes during that wait, the page is not opened, but the link
// stays armed.
QCoro::Task<> HvLinkWizardView::onInstall() {
  QPointer self(this);
  if (_ports.armResume) {
    QCoro::Task<> arming = _ports.armResume(_chatId);
    co_await std::move(arming);
  }
  if (self && _ports.openUrl) _ports.openUrl(hvCompanionDownloadPage());
}

QCoro::Task<> HvLinkWizardView::onConnect() {
  // The pairing starts from the page that opened the wizard, once it is closed.
  HvLinkWizardPorts ports = _ports;
  const QString chatId = _chatId;
  // The root must be looked up before the close, while the view still sits in its navigator. Ports
  // and chat are copied for the same reason: after _close() the members may no longer exist. A
  // view without a parent yields no opener, and then no pairing starts.
  QPointer<QWidget> opener = parentWidget() ? kit::Navigator::rootOf(this) : nullptr;
  if (_close) _close();
  QCoro::Task<> pairing = runWizardPairing(std::move(ports), opener, chatId);
  co_await std::move(pairing);
}

QWidget* buildHvLinkWizardSheet(QWidget* context, HvLinkWizardPorts ports, const QString& chatId,
                                std::function<void()> close) {
  auto* view = new HvLinkWizardView(context, std::move(ports), chatId, std::move(close));
  QWidget* body = kit::column({brandHeader(QStringLiteral(":/assets/hv_logo.png"),
                                           AppLocalizations::of(context).hvWizardTitle()),
                               view},
                              16, QMargins(16, 8, 16, 0));
  return new kit::AppBottomSheetBody(body, QMargins(0, 0, 0, 0));
}

QCoro::Task<> showHvLinkWizard(QWidget* context, HvLinkWizardPorts ports, std::optional<QString> chatId) {
  // The probe is not waited for: the sheet opens with what is known now, and the view redraws when
  // the service reports a change.
  if (ports.hv) fireAndForget(ports.hv->probePresence(), QStringLiteral("HV wizard probe"));
  HvLinkWizardState::open = true;
  // The close callback is made while the sheet is being built, before its route is known here. The
  // shared holder lets the callback find the route that is assigned afterwards.
  auto route = std::make_shared<QPointer<kit::Route>>();
  const QString chat = chatId.value_or(QString());
  qInfo().noquote() << "[HV] link wizard opened, chat=" + chat;
  *route = kit::openAppBottomSheet(context, [ports, chat, route](QWidget* ctx) {
    return buildHvLinkWizardSheet(ctx, ports, chat, [route] { closeOnce(*route); });
  });
  try {
    QCoro::Task<> closing = kit::awaitRouteDone(*route);
    co_await std::move(closing);
  } catch (...) {
    // The flag is shared by the whole process, so it has to be cleared on a throw as well, or the
    // wizard would count as open from then on.
    HvLinkWizardState::open = false;
    throw;
  }
  HvLinkWizardState::open = false;
}

QWidget* buildHvPairCodeSheet(QWidget* context, const QString& code, std::function<QCoro::Task<>()> openApp) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  auto* titleRow = new QWidget;
  auto* tl = new QHBoxLayout(titleRow);
  tl->setContentsMargins(0, 0, 0, 0);
  auto* close = new kit::RoundIconButton(kit::Icon::close, kit::RoundIconButton::Fill::surfaceHighest);
  close->setObjectName(QStringLiteral("HvPairCodeClose"));
  // Closing the route this way leaves the reopen flag of showHvPairCodeSheet() unset, so its loop
  // ends instead of showing the code again.
  QObject::connect(close, &QAbstractButton::clicked, close, [close] { kit::closeRoute(close); });
  tl->addWidget(close);
  tl->addWidget(new kit::StyledLabel(texts.hvPairCodeTitle(), kit::StyledLabel::Role::titleMedium, Qt::AlignLeft, 1), 1);
  auto* digits = richLabel(context, code.toHtmlEscaped());
  // The code must stay on one line, however wide the large digits and their spacing make it.
  digits->setWordWrap(false);
  digits->setObjectName(QStringLiteral("HvPairCode"));
  digits->setAlignment(Qt::AlignCenter);
  QFont font = digits->font();
  font.setPixelSize(44);
  font.setWeight(QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 12);
  font.setStyleHint(QFont::Monospace);
  digits->setFont(font);
  auto* hint = label(texts.hvPairCodeHint(), kit::StyledLabel::Role::bodyMedium, Qt::AlignCenter);
  auto* button = new kit::PrimaryButton(texts.hvGoToApp());
  button->setObjectName(QStringLiteral("HvPairCodeOpenApp"));
  if (openApp) button->setOnPressedAsync(std::move(openApp));
  return new kit::AppBottomSheetBody(kit::column({titleRow, digits, hint, button}, 16, QMargins(16, 8, 16, 0)),
                                     QMargins(0, 0, 0, 0));
}

// Each pass of the loop shows one sheet. The pass ends when the route closes, and another follows
// only if a lock screen caused that, the pairing still runs and a root context exists.
QCoro::Task<> showHvPairCodeSheet(QWidget* context, QString code, std::function<QCoro::Task<>()> openApp,
                                  std::shared_ptr<HvPairingDone> pairing, HvPairCodeSheetPorts ports) {
  QPointer<QWidget> where = context;
  while (where && !pairing->done.value()) {
    auto route = std::make_shared<QPointer<kit::Route>>();
    *route = kit::openAppBottomSheet(where, [code, openApp](QWidget* ctx) { return buildHvPairCodeSheet(ctx, code, openApp); });
    auto reopen = std::make_shared<bool>(false);
    // The count at opening is the baseline, so only a further lock screen closes this sheet. With
    // 0 at first, a change to 1 closes and reopens it; the next pass starts from 1 and stays up
    // above that screen.
    const int lockCount = ports.lockScreens ? ports.lockScreens->value() : 0;
    const int lockListener = ports.lockScreens ? ports.lockScreens->listen([route, reopen, lockCount](const int& count) {
      if (count > lockCount && !*reopen) {
        *reopen = true;
        // The flag is set before the close, because the code after the wait reads it to tell a
        // lock screen from the user.
        closeOnce(*route);
      }
    })
                                               : 0;
    const int doneListener = pairing->done.listen([route](const bool& done) {
      if (done) closeOnce(*route);
    });
    QCoro::Task<> closing = kit::awaitRouteDone(*route);
    co_await std::move(closing);
    // Both listeners belong to this pass and its route; left in place they would pile up with
    // every reopening.
    if (ports.lockScreens) ports.lockScreens->unlisten(lockListener);
    pairing->done.unlisten(doneListener);
    // Closed by the user, or the pairing ended: over.
    if (pairing->done.value() || !*reopen) co_return;
    where = ports.rootContext ? ports.rootContext() : nullptr;
  }
}

QWidget* buildHvPairResultSheet(QWidget* context, const QString& message, bool success) {
  auto* icon = new kit::AppBottomSheetInfoIcon(success ? kit::Icon::check : kit::Icon::errorOutline);
  icon->setObjectName(success ? QStringLiteral("HvPairResultSuccess") : QStringLiteral("HvPairResultError"));
  auto* iconRow = new QWidget;
  auto* il = new QHBoxLayout(iconRow);
  il->setContentsMargins(0, 0, 0, 0);
  il->addStretch();
  il->addWidget(icon);
  il->addStretch();
  auto* text = label(message, kit::StyledLabel::Role::bodyLarge, Qt::AlignCenter);
  text->setObjectName(QStringLiteral("HvPairResultMessage"));
  auto* close = new kit::SecondaryButton(AppLocalizations::of(context).close());
  close->setObjectName(QStringLiteral("HvPairResultClose"));
  close->setOnPressed([close] { kit::closeRoute(close); });
  return new kit::AppBottomSheetBody(kit::column({iconRow, text, close}, 16, QMargins(16, 16, 16, 0)),
                                     QMargins(0, 0, 0, 0));
}

// The relock is waited for first because it may bring up a lock screen, and the check below must
// see that. Then the root context is preferred, so that the result appears above the lock screen;
// without a root the original context is used.
QCoro::Task<> showHvPairResultSheet(QWidget* context, QString message, bool success, HvPairResultSheetPorts ports) {
  QPointer<QWidget> where = context;
  if (ports.pendingRelock) {
    QCoro::Task<> relock = ports.pendingRelock();
    co_await std::move(relock);
  }
  if (ports.lockScreenVisible && ports.lockScreenVisible() && ports.rootContext) {
    if (QWidget* root = ports.rootContext()) where = root;
  }
  // The opener may have been destroyed while the relock ran.
  if (!where) co_return;
  kit::Route* route = kit::openAppBottomSheet(
      where, [message, success](QWidget* ctx) { return buildHvPairResultSheet(ctx, message, success); });
  QCoro::Task<> closing = kit::awaitRouteDone(route);
  co_await std::move(closing);
}

}  // namespace app
