/*
 * Fills the shared contexts, ports and hooks that the people, wallet, account and QR screens call,
 * using the controller and the services in the registry. installPeopleScreens stores these, and
 * the callbacks set by addPeopleToHome read them when a tab, popup or refresh is asked for, so the
 * installation has to come before the first of them runs. The account ports and the home tabs hold
 * their owner through a QPointer and turn into a no-op or an empty result once it is gone.
 */
#include "app/people_screens.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "app/call_stack_setup.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "config/debug_flags.h"
#include "legacy/soap/error_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/history_and_contacts.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "state/wallet/wallet_notifier.h"
#include "state/wallet/wallet_user_lookup.h"
#include "ui/avatar_crop/program_avatar.h"
#include "ui/camera_capture/camera_capture_screen.h"
#include "ui/chat_detail_screen/open_chat_detail.h"
#include "ui/file_actions/upload_size_check.h"
#include "ui/people/blocked_users_screen.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/call_history.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/contacts_screen.h"
#include "ui/people/group_screens.h"
#include "ui/people/new_conversation_flows.h"
#include "ui/people/people_context.h"
#include "ui/people/qr_screen.h"
#include "ui/people/qr_sheet.h"
#include "ui/people/user_actions.h"
#include "ui/settings/account_details_sheet.h"
#include "ui/settings/settings_root.h"
#include "ui/sign_in/qr_login_confirm.h"
#include "ui/use_cases/add_contact.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallet/wallet_screen.h"
#include "ui/wallet/wallet_ui_context.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {
using L = LegacyServiceLocator;

// Tasks that finish at once, for ports that have nothing to call. The lambdas returning them are
// plain functions and not coroutines, so their captures need not live as long as the task they
// return.
QCoro::Task<> noPresenceRefresh() { co_return; }
// An empty error text, so the caller sees no error although nothing was changed.
QCoro::Task<ErrorText> noAccountChange() { co_return std::nullopt; }
QCoro::Task<bool> noAccountUpload() { co_return false; }

// The people screens' calls over the call presenter: the buttons follow its
// busy state, a call starts through it, a call link joins through the
// bookkeeping. Inviting a chosen contact into the running room is logged as before.
class PresenterCalls : public people::RecordingCalls {
 public:
  bool callsAllowed() const override { return !CallPresenter::busy(); }
  Observable<bool>* callsAllowedChanges() override { return &CallPresenter::callsAllowedNotifier(); }
  void expandCurrentCall() override { CallPresenter::expand(); }
  QCoro::Task<> presentOutgoingCall(QWidget* context, QString avatarUrl, QString title, QStringList memberIds,
                                    bool audioOnly) override {
    return startOutgoingCall(context, std::move(avatarUrl), std::move(title), std::move(memberIds), audioOnly);
  }
  QCoro::Task<> answerToVideoCall(QWidget* context, qint64 roomId, bool join) override {
    // Only joining goes through the room bookkeeping; with join false the call is left to the base
    // class.
    if (!join) return RecordingCalls::answerToVideoCall(context, roomId, join);
    return VideoRoomBookkeeping::answerToVideoCall(false, roomId, {.context = context});
  }
};

// The realtime intake once it serves a controller, else none.
// The account sheet over the controller.
void installAccountSheet(AppController& controller) {
  QPointer<AppController> owner(&controller);
  settings::AccountSheetPorts& p = settings::AccountSheetPorts::installed();
  // Without a controller the sheet reads a default-constructed AppData.
  p.data = [owner] { return owner ? owner->data() : AppData{}; };
  p.onStateChanged = [owner](QObject* receiver, std::function<void()> changed) {
    // The receiver is the connection's context, so the callback stops when either the receiver or
    // the controller is destroyed. With the controller already gone, nothing is connected.
    if (owner) QObject::connect(owner.data(), &AppController::stateChanged, receiver, std::move(changed));
  };
  p.setAccountName = [owner](QString name) { return owner ? owner->setAccountName(std::move(name)) : noPresenceRefresh(); };
  p.setAccountAvatar = [owner](QString file) -> QCoro::Task<ErrorText> {
    if (!owner) return noAccountChange();
    return owner->setAccountAvatar(std::move(file));
  };
  p.deleteAccountAvatar = [owner]() -> QCoro::Task<ErrorText> {
    if (!owner) return noAccountChange();
    return owner->deleteAccountAvatar();
  };
  p.logout = [owner] { return owner ? owner->logout() : noPresenceRefresh(); };
  p.ensureFileFitsLimit = [owner](QWidget* context, QString file) -> QCoro::Task<bool> {
    // Without a controller the limit cannot be checked, and the answer is that the file does not
    // fit.
    if (!owner) return noAccountUpload();
    return ensureFileFitsLimit(context, *owner, std::move(file));
  };
}

// The home's refresh of its shown tab, as its pull runs it.
QCoro::Task<> refreshHomeTab(QPointer<home::HomeScreen> home) {
  // The guard is a by-value parameter and so lives in the coroutine's frame. The callback that
  // started the refresh may be destroyed while it is still running.
  if (home) co_await home->performHomeTabPullRefresh();
}

// The call history and the contacts fetched again; the watch keeps their
// state alive while it runs (it is built when no tab holds it).
QCoro::Task<> refreshHistoryAndContacts(AppController* controller) {
  if (!controller) co_return;
  HistoryAndContactsProvider::Watch watch = controller->history().watch();
  co_await watch.notifier().refresh();
}

// The wallet as a screen of its own (the wide layout's popup); back closes it.
QWidget* buildWalletPopup(QWidget* parent) {
  // The options are moved into the screen's constructor, yet their back action must name the
  // screen built from them. The shared pointer solves this: it is empty at first, gets the screen
  // after construction, and reads as null once the screen is destroyed.
  auto route = std::make_shared<QPointer<QWidget>>();
  wallet::WalletScreen::Options options;
  options.back = [route] {
    if (*route) kit::closeRoute(*route);
  };
  auto* screen = new wallet::WalletScreen(std::move(options), parent);
  *route = screen;
  return screen;
}

// Gives null in three cases: no realtime service is registered, the registered one is of another
// type (the dynamic_cast fails), or it is not attached.
RealtimeChatHandlers* attachedRealtime() {
  auto* handlers = L::isRegistered<ChatRealtime>() ? dynamic_cast<RealtimeChatHandlers*>(&L::get<ChatRealtime>()) : nullptr;
  return handlers && handlers->attached() ? handlers : nullptr;
}
}  // namespace

void installPeopleScreens(AppController& controller) {
  using namespace people;
  PeopleContext& c = peopleContext();
  c.controller = &controller;
  // Stays null when no client is registered; the wallet objects further down are built only if it
  // is set.
  c.api = L::isRegistered<vcapp::VcAppApi>() ? &L::get<vcapp::VcAppApi>() : nullptr;
  // Fetched without a check, unlike the client above, so the clock must be registered before this
  // call.
  c.clock = &L::get<Clock>();
  c.errorTextForCode = [](int code) { return getApiErrorMessageByCode(code); };
  // The context keeps only the address, so the object has to outlive this function.
  static PresenterCalls calls;
  c.calls = &calls;
  // Takes the client and the error lookup from the context, which is why those fields are filled
  // first.
  static BlockedUsersNotifier* blocked =
      new BlockedUsersNotifier({c.api, &controller.signedInFlag(), c.errorTextForCode}, &controller);
  c.blocked = blocked;
  c.openChatDetail = [](QWidget* context, QString chatId) { openChatDetail(context, chatId); };
  c.openExternalUri = [](const QString& uri) { return QDesktopServices::openUrl(QUrl(uri)); };
  c.openChatWithShare = [](QWidget* context, QString chatId, ShareSource share) {
    openChatDetail(context, chatId, std::nullopt, std::move(share));
  };
  c.openSettings = [](QWidget*) { settings::openAppSettingsScreen(); };
  installAccountSheet(controller);
  c.openAccountDetails = [](QWidget* context) {
    fireAndForget(settings::showAccountDetailsSheet(context), QStringLiteral("People/account sheet"));
  };
  c.showAddNewContact = [](QWidget* context) { showAddNewContact(context); };
  c.walletsAvailable = [] { return DebugFlags::walletsAvailable.value(); };
  c.showMoneyActions = [](QWidget* context, QString avatarUrl, QString name, QString userId) {
    return showMoneyActionsMenu(context, std::move(avatarUrl), std::move(name), std::move(userId));
  };
  // The wallet's state holder for the money sheets (built on first watch).
  wallet::WalletUiContext& w = wallet::walletUiContext();
  w.controller = &controller;
  w.api = c.api;
  w.errorTextForCode = c.errorTextForCode;
  w.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  // The state holder needs both the client and the preferences. If either is absent, w.wallet is
  // not set here, and the home's openTabPopup opens no wallet while it is null.
  if (c.api && L::isRegistered<PreferenceStore>()) {
    static WalletProvider* provider = new WalletProvider(
        {.api = c.api, .preferences = &L::get<PreferenceStore>(), .clock = c.clock, .signedIn = &controller.signedInFlag()});
    w.wallet = provider;
  }
  // Both pointers are dereferenced for the constructor, hence the test.
  if (c.api && c.clock) {
    static WalletUserByFxidProvider* users = new WalletUserByFxidProvider(*c.api, *c.clock);
    w.users = users;
  }
  c.refreshGroupMembersPresence = [](QString chatId) -> QCoro::Task<> {
    // Looked up on each call, because the realtime handlers may be attached or detached after
    // installation. While none is attached the refresh completes without doing anything.
    RealtimeChatHandlers* handlers = attachedRealtime();
    return handlers ? handlers->refreshGroupMembersPresence(std::move(chatId)) : noPresenceRefresh();
  };
  c.updatePeerOnlineInChats = [](QString userId, bool online) -> QCoro::Task<> {
    RealtimeChatHandlers* handlers = attachedRealtime();
    return handlers ? handlers->updatePeerOnlineInChats(std::move(userId), online) : noPresenceRefresh();
  };
  userActionHooks().openBlockedUsers = [](QWidget* context) { openBlockedUsersScreen(context); };
  userActionHooks().showContactQr = [](QWidget* context, QString name, QString userId) {
    showQrBottomSheet(context, name, textsFor(context).qrHintContact(name), userId);
  };
  // The QR screen: the program's camera component, the saved camera, the account.
  QrScreenDeps& qr = qrScreenDeps();
  // The QR screen shares the camera and the clock of the capture screen's dependencies instead of
  // making its own.
  const CameraCaptureDeps camera = CameraCaptureDeps::program();
  qr.camera = camera.camera;
  qr.clock = camera.clock;
  // Null when no preference store is registered.
  qr.preferences = L::isRegistered<PreferenceStore>() ? &L::get<PreferenceStore>() : nullptr;
  qr.controller = &controller;
  qr.confirmLoginRequest = [](QWidget* context, QString link) {
    fireAndForget(confirmQrLoginRequest(context, link), QStringLiteral("QrScreen/loginRequest"));
  };
  people::GroupChatDetailsSheet::changeImageHook = [controller = &controller](QWidget* sheet, QString chatId) {
    fireAndForget(changeGroupAvatar(sheet, controller, chatId), QStringLiteral("Group/changeImage"));
  };
}

void addPeopleToHome(home::HomeServices& s) {
  s.buildContactsTab = [](QWidget* parent, home::HomeScreen* home) -> QWidget* {
    people::ContactsScreen::Options options;
    // Marks the page as part of the home; the popup in openTabPopup uses default options instead.
    options.inHomeTab = true;
    QPointer<home::HomeScreen> owner(home);
    // Tells the home when selection starts or ends, so that its delete mode follows the contact
    // list.
    options.onSelectionModeChanged = [owner](bool on) {
      if (owner) owner->setContactsDeleteMode(on);
    };
    return new people::ContactsScreen(options, people::peopleContext(), parent);
  };
  s.buildCallsTab = [](QWidget* parent, home::HomeScreen*) -> QWidget* {
    // Dereferences the context's controller without a test, so installPeopleScreens must have set
    // it before this tab is built.
    return new people::CallHistoryPage(people::peopleContext().controller->history(), people::peopleContext(), parent);
  };
  s.buildWalletTab = [](QWidget* parent, home::HomeScreen* home) -> QWidget* {
    wallet::WalletScreen::Options options;
    // The tab shares the home's pull controller, and its pull runs the home's own refresh of the
    // shown tab.
    options.pull = home->pullController();
    QPointer<home::HomeScreen> owner(home);
    options.pullRefresh = [owner] { return refreshHomeTab(owner); };
    options.homeTab = true;
    // Opened from the main menu while not one of the tabs (outside the rail layout): back closes it.
    options.back = [owner] {
      if (owner) owner->closeMenuOverride();
    };
    // True only in the narrow layout while the wallet is the menu override. In the wide layout, or
    // when the wallet is shown as an ordinary tab with no override, there is no back button.
    options.backShown = [owner] { return owner && !owner->wideLayout() && owner->menuOverride() == HomeTabId::wallet; };
    return new wallet::WalletScreen(std::move(options), parent);
  };
  s.refreshWallet = [] { return wallet::refreshWallet(); };
  // Reads the controller when the refresh is asked for; a null one makes the refresh end at once.
  s.refreshHistory = [] { return refreshHistoryAndContacts(people::peopleContext().controller); };
  // Returns true when a screen was opened and false when the tab has no popup. A wallet tab
  // without a state holder fails the first test, matches none of the later ones and ends at false.
  s.openTabPopup = [](home::HomeScreen* home, HomeTabId tab) {
    if (tab == HomeTabId::wallet && wallet::walletUiContext().wallet) {
      kit::openAppScreen(home, buildWalletPopup);
      return true;
    }
    if (tab == HomeTabId::contacts) {
      people::openContactsScreen(home, people::ContactsScreen::Options{});
      return true;
    }
    // The page is built from the controller's history, so without a controller this falls through
    // to false.
    if (tab == HomeTabId::calls && people::peopleContext().controller) {
      kit::openAppScreen(home, [](QWidget* parent) {
        return new people::CallHistoryPage(people::peopleContext().controller->history(), people::peopleContext(), parent);
      });
      return true;
    }
    return false;
  };
  s.openAccountDetails = [](QWidget* context) {
    fireAndForget(settings::showAccountDetailsSheet(context), QStringLiteral("Home/account sheet"));
  };
  s.openQrScreen = [](QWidget* home) { people::openQrScreen(home, people::closeThenOpenUserSheet(home)); };
  // Actions that return a task are started without waiting for them, since the press handler is an
  // ordinary function; the label names the task for fireAndForget.
  s.fabPressed = [](home::HomeScreen* home, home::FabKind kind) {
    switch (kind) {
      case home::FabKind::newChat:
        fireAndForget(people::showNewChatTypePicker(home), QStringLiteral("Home/new chat"));
        break;
      case home::FabKind::addContact:
        showAddNewContact(home);
        break;
      case home::FabKind::newVideoCall:
        fireAndForget(people::startNewVideoCall(home), QStringLiteral("Home/new video call"));
        break;
      case home::FabKind::none: break;
    }
  };
}

}  // namespace app
