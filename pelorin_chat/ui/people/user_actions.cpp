/*
 * Runs the actions a screen can start on another person: opening a chat, adding, renaming,
 * starring, deleting, blocking, reporting and calling. They are coroutines that take their
 * services from peopleContext(), hold the calling widget and the controller in QPointers, and test
 * those again after a wait, because a sheet can close while a reply is pending. Most server calls
 * run under the loading overlay and bring back a result whose error, when set, goes to
 * showError(). Actions that close the caller's sheet first take the longer-lived widget from
 * rootContextFor() and show everything later on that one.
 */
#include "ui/people/user_actions.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "models/name_and_value_meta_lookup.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/history_tab.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/people_context.h"
#include "ui/people/report_sheet.h"
#include "ui/shell/shell_slots.h"
#include "ui/use_cases/account_name_offer.h"

namespace app::people {

namespace {


// Strings come by value because the coroutine frame must own them while the sheet is open;
// references could dangle after the first suspension. A null context ends it with nothing shown,
// so callers may pass a QPointer that has just been cleared.
QCoro::Task<> showError(QWidget* context, QString method, QString message) {
  if (!context) co_return;
  auto showing = kit::showApiErrorBottomSheet(context, kit::ApiErrorSheetRequest{.message = message, .methodName = method});
  co_await showing;
}

// Starts showError() without waiting for it. This is the form to use inside a catch handler, where
// the language forbids co_await.
void showErrorLater(QWidget* context, const QString& method, const QString& message) {
  fireAndForget(showError(context, method, message), QStringLiteral("People/error sheet"));
}

// The server's message of a reply, after the next frame, on the root navigator.
void showResultMessageIfNeeded(QWidget* context, const std::optional<vcapp::ResultMessage>& message) {
  if (!message) return;
  const QString text = message->text.value_or(QString()).trimmed();
  if (text.isEmpty()) return;
  QPointer<QWidget> target(rootContextFor(context));
  // The queued call is bound to qApp, not to the widget, so it still runs when the widget has been
  // deleted meanwhile. That is why the lambda tests the QPointer before it shows the text.
  QMetaObject::invokeMethod(qApp, [target, text] {
    if (target) kit::showAppToast(target, text);
  }, Qt::QueuedConnection);
}

QCoro::Task<> refreshHistory() {
  auto refreshing = requestHistoryRefresh();
  co_await refreshing;
}

// Runs an operation under the overlay and hands back its error; an unset result means success.
// Callers test whether the optional is set, not its text, so an error with an empty message still
// counts as a failure.
QCoro::Task<ErrorText> runContactOp(QWidget* context, std::function<QCoro::Task<ErrorText>()> op) {
  auto running = kit::runWithLoadingOverlay<ErrorText>(context, std::move(op));
  ErrorText error = co_await running;
  co_return error;
}

}  // namespace

// The answer has three states: true, false, or unset when the route ends without a value. Callers
// therefore compare with `!= true`, which treats "no" and a dismissed sheet alike.
QCoro::Task<std::optional<bool>> askYesNo(QWidget* context, QString title, QString message) {
  const AppLocalizations t = textsFor(context);
  kit::Route* route = kit::openYesNoSheet(context, t.yes(), t.no(), title, message, kit::Icon::infoOutline, QColor::fromRgb(kit::kDangerRed));
  auto asking = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> answer = co_await asking;
  co_return answer;
}

// One shared instance, created on the first call. A hook stays empty until somebody fills it, so
// test it before calling, as confirmBlockUser() does.
UserActionHooks& userActionHooks() {
  static UserActionHooks hooks;
  return hooks;
}

// Tries the app's navigator first, then the root navigator above the context, and last falls back
// to the context itself. In that last case the result does not outlive the caller's route. Call it
// before kit::closeRoute(), while the context still exists.
QWidget* rootContextFor(QWidget* context) {
  if (kit::Navigator* root = appNavigator()) return root;
  if (kit::Navigator* nav = kit::Navigator::rootOf(context)) return nav;
  return context;
}

// Asks the controller for the chat id under the overlay, then opens the chat. An empty user id, a
// missing controller or a reply with neither error nor chat id ends it silently.
QCoro::Task<> openChatWithUser(QWidget* context, QString userId, bool popCurrentRoute) {
  if (userId.isEmpty()) co_return;
  QPointer<QWidget> guard(context);
  QPointer<AppController> app(peopleContext().controller);
  if (!app) co_return;
  std::function<QCoro::Task<ChatIdOrError>()> op = [app, userId]() { return app->getOrAddChat(userId); };
  auto running = kit::runWithLoadingOverlay<ChatIdOrError>(context, op);
  const ChatIdOrError result = co_await running;
  if (!guard) co_return;
  if (result.error) {
    auto showing = showError(guard, QStringLiteral("GetOrAddChat"), *result.error);
    co_await showing;
    co_return;
  }
  if (!result.chatId || result.chatId->isEmpty()) co_return;
  // Without popCurrentRoute the chat opens from the caller's own widget. With it, the root widget
  // must be picked before the route closes, since guard may be null afterwards.
  QWidget* target = guard;
  if (popCurrentRoute) {
    target = rootContextFor(guard);
    kit::closeRoute(guard);
  }
  if (peopleContext().openChatDetail && target) peopleContext().openChatDetail(target, *result.chatId);
}

namespace {

// Outcome of the search in findForAdd(), which sets either user or withoutApp, not both. The text
// is filled only for a refusing result code that codeText can describe.
struct FindStep {
  std::optional<vcapp::UserInfo> user;
  bool withoutApp = false;
  QString text;
};

// Turns the FindUser reply into a FindStep. The lambda that starts it copies its captures into the
// parameters, so the frame does not depend on the lambda staying alive.
QCoro::Task<FindStep> findForAdd(vcapp::VcAppApi* api, std::function<QCoro::Task<QString>(int)> codeText, QString userId) {
  FindStep step;
  auto finding = api->findUser(userId);
  const vcapp::FindUserResponse reply = co_await finding;
  // Only a reply about the user asked for counts.
  const std::optional<vcapp::UserInfo> user = reply.userAskedFor();
  // Three cases count as "no such user": a non-zero result, a reply about somebody else, and an id
  // that is blank after trimming. With result 0 and no matching user, for example, withoutApp
  // becomes true and text stays empty.
  if (reply.result != 0 || !user || user->id.value_or(QString()).trimmed().isEmpty()) {
    step.withoutApp = true;
    if (reply.result != 0 && codeText) {
      auto describing = codeText(int(reply.result));
      step.text = co_await describing;
    }
    co_return step;
  }
  step.user = user;
  co_return step;
}

// Adds the contact and, on success, reloads the local contacts before returning, so the overlay
// stays up until the list is current. If the controller has gone, the reload is skipped and the
// add still counts as done.
QCoro::Task<ErrorText> addContactCall(vcapp::VcAppApi* api, QPointer<AppController> app,
                                      std::function<QCoro::Task<QString>(int)> codeText, QString userId, QString name) {
  auto adding = api->addContact(userId, name);
  const vcapp::AddContactResponse reply = co_await adding;
  if (reply.result != 0) {
    QString text;
    if (codeText) {
      auto describing = codeText(int(reply.result));
      text = co_await describing;
    }
    // Wrapped explicitly so that the optional is set even when the text is empty; returning
    // nullopt here would read as success.
    co_return ErrorText(text);
  }
  if (app) {
    auto loading = app->loadPelorinContacts();
    co_await loading;
  }
  co_return std::nullopt;
}

}  // namespace

// Works in three steps: find the user unless options.knownUser is given, ask for a name, then add.
// Closing the rename sheet or leaving the name empty stops it before anything is sent to add the
// contact.
QCoro::Task<> addUserToContacts(QWidget* context, QString userId, AddUserOptions options) {
  QPointer<QWidget> guard(context);
  PeopleContext& pc = peopleContext();
  vcapp::VcAppApi* api = pc.api;
  QPointer<AppController> app(pc.controller);
  if (!api) co_return;
  // Copied before the first wait, so the later steps do not read the shared context again.
  const auto codeText = pc.errorTextForCode;
  try {
    std::optional<vcapp::UserInfo> known = options.knownUser;
    if (!known) {
      std::function<QCoro::Task<FindStep>()> op = [api, codeText, userId]() { return findForAdd(api, codeText, userId); };
      auto finding = kit::runWithLoadingOverlay<FindStep>(context, op);
      const FindStep step = co_await finding;
      if (!guard) co_return;
      if (!step.user) {
        // The caller's onUserWithoutApp replaces the error sheet; the two are not shown together.
        if (step.withoutApp && options.onUserWithoutApp) {
          options.onUserWithoutApp();
        } else {
          auto showing = showError(guard, QStringLiteral("AddContact"), step.text);
          co_await showing;
        }
        co_return;
      }
      known = step.user;
    }
    // The server's id wins over the one passed in, and the name field starts with the server's
    // name or else the id. With userId "42" and a reply of id " 42 " and a blank name, "42" is
    // both added and suggested as the name.
    const QString knownId = known->id.value_or(QString()).trimmed();
    const QString idToAdd = knownId.isEmpty() ? userId : knownId;
    const QString knownName = known->name.value_or(QString()).trimmed();
    const AppLocalizations t = textsFor(guard);
    RenameSheetOptions sheet;
    sheet.title = t.addToContacts();
    sheet.label = t.contactName();
    sheet.initialValue = knownName.isEmpty() ? idToAdd : knownName;
    sheet.submitLabel = t.addToContacts();
    auto asking = showRenameSheet(guard, sheet);
    const std::optional<QString> name = co_await asking;
    if (!guard || !name || name->isEmpty()) co_return;
    const QString chosen = *name;
    std::function<QCoro::Task<ErrorText>()> op = [api, app, codeText, idToAdd, chosen]() {
      return addContactCall(api, app, codeText, idToAdd, chosen);
    };
    auto adding = runContactOp(guard, op);
    const ErrorText error = co_await adding;
    if (!guard) co_return;
    if (error) {
      auto showing = showError(guard, QStringLiteral("AddContact"), *error);
      co_await showing;
      co_return;
    }
    if (options.onAdded) {
      options.onAdded();
    } else {
      kit::showAppToast(guard, t.contactAdded());
    }
  } catch (...) {
    // An exception from any step above ends here, including one thrown by the service client. The
    // sheet is started without waiting because co_await is not allowed in a handler.
    if (guard) showErrorLater(guard, QStringLiteral("AddContact"), describeException(std::current_exception()));
  }
}

// isFavorite is the state before the tap: true removes the star, false sets it. The history is
// refreshed only after a success.
QCoro::Task<> togglePelorinFavorite(QWidget* context, QString userId, bool isFavorite) {
  QPointer<QWidget> guard(context);
  QPointer<AppController> app(peopleContext().controller);
  if (!app) co_return;
  auto toggling = isFavorite ? app->unstarPelorinContact(userId) : app->starPelorinContact(userId);
  const ErrorText error = co_await toggling;
  if (!guard) co_return;
  if (error) {
    auto showing = showError(guard, isFavorite ? QStringLiteral("UnstarContact") : QStringLiteral("StarContact"), *error);
    co_await showing;
    co_return;
  }
  auto refreshing = refreshHistory();
  co_await refreshing;
}

QCoro::Task<> renamePelorinContact(QWidget* context, PelorinContact contact) {
  QPointer<QWidget> guard(context);
  QPointer<AppController> app(peopleContext().controller);
  const AppLocalizations t = textsFor(context);
  RenameSheetOptions sheet;
  sheet.title = t.changeContactName();
  sheet.label = t.newName();
  sheet.initialValue = contact.name;
  auto asking = showRenameSheet(context, sheet);
  const std::optional<QString> name = co_await asking;
  // An unchanged name counts as a cancel, so no request is sent and the history is not refreshed.
  if (!guard || !app || !name || name->isEmpty() || *name == contact.name) co_return;
  const QString id = contact.id;
  const QString chosen = *name;
  std::function<QCoro::Task<ErrorText>()> op = [app, id, chosen]() -> QCoro::Task<ErrorText> {
    return app->renamePelorinContact(id, chosen);
  };
  auto renaming = runContactOp(guard, op);
  const ErrorText error = co_await renaming;
  // The history shows contact names: refreshed also after a failure.
  auto refreshing = refreshHistory();
  co_await refreshing;
  if (!guard) co_return;
  if (error) {
    auto showing = showError(guard, QStringLiteral("RenameContact"), *error);
    co_await showing;
  } else {
    kit::showAppToast(guard, t.contactUpdated());
  }
}

QCoro::Task<> confirmDeleteContact(QWidget* context, QString userId) {
  QPointer<QWidget> guard(context);
  const AppLocalizations t = textsFor(context);
  auto asking = askYesNo(context, t.deleteContactTitle(), t.deleteContactConfirm());
  const std::optional<bool> yes = co_await asking;
  // Unset and false both differ from true, so only an explicit yes goes on.
  if (!guard || yes != true) co_return;
  // The order matters: the root widget is taken while the sheet is alive, then the sheet closes,
  // and from here on the overlay, errors and toast use root. Using guard below would lose the
  // result, as its widget may be gone.
  QPointer<QWidget> root(rootContextFor(guard));
  kit::closeRoute(guard);
  QPointer<AppController> app(peopleContext().controller);
  if (!app || !root) co_return;
  std::function<QCoro::Task<ErrorText>()> op = [app, userId]() -> QCoro::Task<ErrorText> {
    return app->deletePelorinContact(userId);
  };
  auto deleting = runContactOp(root, op);
  const ErrorText error = co_await deleting;
  // Refreshed only after a successful delete, and before the test of root, so the history is
  // updated even when there is no widget left to show the toast on.
  if (!error) {
    auto refreshing = refreshHistory();
    co_await refreshing;
  }
  if (!root) co_return;
  if (error) {
    auto showing = showError(root, QStringLiteral("DeleteContact"), *error);
    co_await showing;
  } else {
    kit::showAppToast(root, t.contactDeleted());
  }
}

// Follows the same order as confirmDeleteContact(): confirm, take the root, close the sheet, then
// call the server.
QCoro::Task<> confirmBlockUser(QWidget* context, QString userId) {
  QPointer<QWidget> guard(context);
  const AppLocalizations t = textsFor(context);
  auto asking = askYesNo(context, t.confirmBlockTitle(), t.confirmBlockMessage());
  const std::optional<bool> yes = co_await asking;
  if (!guard || yes != true) co_return;
  QPointer<QWidget> root(rootContextFor(guard));
  kit::closeRoute(guard);
  QPointer<BlockedUsersNotifier> blocked(peopleContext().blocked);
  if (!blocked || !root) co_return;
  std::function<QCoro::Task<BlockActionResult>()> op = [blocked, userId]() { return blocked->blockUser(userId); };
  auto blocking = kit::runWithLoadingOverlay<BlockActionResult>(root, op);
  const BlockActionResult result = co_await blocking;
  if (!root) co_return;
  if (result.error) {
    auto showing = showError(root, QStringLiteral("BlockUser"), *result.error);
    co_await showing;
    co_return;
  }
  // The list opens before the toast. The server's own message comes last, because
  // showResultMessageIfNeeded() queues it for a later turn of the event loop.
  if (userActionHooks().openBlockedUsers) userActionHooks().openBlockedUsers(root);
  kit::showAppToast(root, t.userBlocked());
  showResultMessageIfNeeded(root, result.message);
}

// Unlike blocking, this asks no question and keeps the sheet open until the server has answered,
// so a failure is shown on the sheet itself.
QCoro::Task<> unblockUser(QWidget* context, QString userId) {
  QPointer<QWidget> guard(context);
  const AppLocalizations t = textsFor(context);
  QPointer<BlockedUsersNotifier> blocked(peopleContext().blocked);
  if (!blocked) co_return;
  std::function<QCoro::Task<BlockActionResult>()> op = [blocked, userId]() { return blocked->unblockUser(userId); };
  auto unblocking = kit::runWithLoadingOverlay<BlockActionResult>(context, op);
  const BlockActionResult result = co_await unblocking;
  if (!guard) co_return;
  if (result.error) {
    auto showing = showError(guard, QStringLiteral("UnblockUser"), *result.error);
    co_await showing;
    co_return;
  }
  // Taken before closeRoute() because both the toast and the queued message must be shown on a
  // widget that remains after the sheet closes.
  QWidget* root = rootContextFor(guard);
  kit::showAppToast(root, t.userUnblocked());
  kit::closeRoute(guard);
  showResultMessageIfNeeded(root, result.message);
}

QCoro::Task<> reportUser(QWidget* context, QString userId) {
  QPointer<QWidget> guard(context);
  const AppLocalizations t = textsFor(context);
  ReportTexts texts{t.reportTitle(), t.reportEmailLabel(), t.reportEmailHint(), t.reportFieldLabel(), t.reportHint()};
  auto asking = showReportSheet(context, texts);
  const std::optional<ReportInput> input = co_await asking;
  QPointer<BlockedUsersNotifier> blocked(peopleContext().blocked);
  // The input is unset when the sheet ends without being sent; then nothing goes to the server.
  if (!guard || !input || !blocked) co_return;
  const ReportInput entered = *input;
  std::function<QCoro::Task<BlockActionResult>()> op = [blocked, userId, entered]() {
    return blocked->reportUser(userId, entered.report, entered.email);
  };
  auto reporting = kit::runWithLoadingOverlay<BlockActionResult>(guard, op);
  const BlockActionResult result = co_await reporting;
  if (!guard) co_return;
  if (result.error) {
    auto showing = showError(guard, QStringLiteral("ReportUser"), *result.error);
    co_await showing;
    co_return;
  }
  kit::showAppToast(guard, t.reportSent());
  showResultMessageIfNeeded(guard, result.message);
}

// The contact is held by value, so its name, avatar and id remain usable after closeFirst has
// closed the sheet they came from. The call is logged before the call screen appears, so the entry
// exists even if presenting fails.
QCoro::Task<> callAppContact(QWidget* context, PelorinContact contact, bool audioOnly, bool closeFirst) {
  QPointer<QWidget> guard(context);
  PeopleContext& pc = peopleContext();
  OutgoingCalls* calls = pc.calls;
  QPointer<AppController> app(pc.controller);
  if (!calls) co_return;
  auto permission = calls->ensureNotificationPermission();
  co_await permission;
  if (!guard || !app) co_return;
  auto logging = app->addOutgoingCallFromPelorin(contact);
  co_await logging;
  if (!guard) co_return;
  QWidget* target = guard;
  if (closeFirst) {
    target = rootContextFor(guard);
    kit::closeRoute(guard);
  }
  auto presenting = calls->presentOutgoingCall(target, contact.avatarUrl, contact.name, {contact.id}, audioOnly);
  co_await presenting;
}

QCoro::Task<> startCallPelorin(QWidget* context, PelorinContact contact, bool audioOnly) {
  auto calling = callAppContact(context, std::move(contact), audioOnly, true);
  co_await calling;
}

QCoro::Task<> startCallRemoteUser(QWidget* context, vcapp::UserInfo user, QString sheetId, bool audioOnly) {
  QPointer<QWidget> guard(context);
  PeopleContext& pc = peopleContext();
  OutgoingCalls* calls = pc.calls;
  QPointer<AppController> app(pc.controller);
  if (!calls) co_return;
  // The sheet's id stands in when the record has none. The name test trims but the value does not:
  // "  " gives the fallback text, while " Ann " is kept with its spaces. Dereferencing is valid
  // because a non-empty value means the optional is set.
  const QString id = user.id.value_or(QString()).isEmpty() ? sheetId : *user.id;
  const QString name = user.name.value_or(QString()).trimmed().isEmpty() ? textsFor(context).userFallback() : *user.name;
  auto permission = calls->ensureNotificationPermission();
  co_await permission;
  if (!guard || !app) co_return;
  auto logging = app->addOutgoingCallByUserId(id, name);
  co_await logging;
  if (!guard) co_return;
  QWidget* root = rootContextFor(guard);
  kit::closeRoute(guard);
  auto presenting = calls->presentOutgoingCall(root, user.avatar.value_or(QString()), name, {id}, audioOnly);
  co_await presenting;
  // Runs once presentOutgoingCall() has finished and needs no widget, so guard is not tested
  // again.
  auto refreshing = refreshHistory();
  co_await refreshing;
}

// Each request has its own try block, so a throwing GetContact still lets FindUser run. At most
// one of the two fields is set; with a null api, an empty id or two failures both stay unset.
QCoro::Task<ServerUserLookup> lookUpUserById(vcapp::VcAppApi* api, QString id, QString logPrefix) {
  ServerUserLookup found;
  if (!api || id.isEmpty()) co_return found;
  try {
    auto getting = api->getContact(id);
    const vcapp::GetContactResponse contact = co_await getting;
    if (contact.result == 0 && contact.info) found.contact = contact.info;
  } catch (...) {
    qInfo().noquote() << logPrefix + QStringLiteral("getContact error: ") + describeException(std::current_exception());
  }
  if (found.contact) co_return found;
  try {
    auto finding = api->findUser(id);
    const vcapp::FindUserResponse user = co_await finding;
    // A reply about another user than the one asked for is not this user.
    if (user.result == 0) found.user = user.userAskedFor();
  } catch (...) {
    qInfo().noquote() << logPrefix + QStringLiteral("findUser error: ") + describeException(std::current_exception());
  }
  co_return found;
}

// A blank name is replaced by the id, but other names are kept untrimmed. The same moment is
// stored as created and updated.
PelorinContact pelorinFromUserInfo(const vcapp::UserInfo& user, const QString& id, DateTime now) {
  PelorinContact c;
  c.id = id;
  const QString name = user.name.value_or(QString());
  c.name = name.trimmed().isEmpty() ? id : name;
  c.avatarUrl = user.avatar.value_or(QString());
  c.created = now;
  c.updated = now;
  c.hasApp = user.hasApp;
  c.hasMeInContacts = user.hasMeInContacts;
  c.hvAddress = name_and_value_meta_lookup::hvAddress(user.meta);
  return c;
}

}  // namespace app::people
