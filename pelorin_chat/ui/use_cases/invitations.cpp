/*
 * Turns a name or a contact into an invitation text and carries it to the share sheet, the
 * clipboard or a mail or SMS program, or invites a known contact straight into a room. The flows
 * are coroutines that read their texts from the widget before the first wait and hold it in a
 * QPointer afterwards. The share and copy flows get their text from fetchInviteToAppBody, which
 * shows its own error, so they simply stop on an empty result. The SMS and e-mail flow asks for
 * the link itself, because it also needs the subject. Once a text is handed over, the History is
 * refreshed.
 */
#include "ui/use_cases/invitations.h"

#include <QPointer>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "errors/api_error.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/history_tab.h"
#include "ui/people/invite_link_fetch.h"
#include "ui/people/invite_sheets.h"
#include "ui/people/people_context.h"
#include "ui/use_cases/account_name_offer.h"
#include "ui/use_cases/push_filter_report_flow.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

namespace {

using people::InviteLinkResult;
using people::peopleContext;

// Caps only the excerpt in the log: a text of 350 characters is logged with length=350 and an
// excerpt made from its first 200.
constexpr int kLoggedInviteChars = 200;

// A null context is accepted, so callers can pass a QPointer whose widget may have gone during a
// wait. The sheet is not awaited: the calling flow goes on while it is still open.
void showErrorSheet(QWidget* context, QString method, QString message) {
  if (!context) return;
  fireAndForget(kit::showApiErrorBottomSheet(context, kit::ApiErrorSheetRequest{.message = message, .methodName = method}),
                QStringLiteral("Invitations/error sheet"));
}

// A failed refresh is not caught here; it is thrown on into the flow that awaits it.
QCoro::Task<> refreshHistory() {
  auto refreshing = requestHistoryRefresh();
  co_await refreshing;
}

// The navigator around the context, after the caller's callback has left its route.
QWidget* navigatorAfter(QWidget* context, const std::function<void()>& popToCaller) {
  // The lookup has to come before the pop, which may take the context out of the tree or delete
  // it. Null when no navigator surrounds the context.
  kit::Navigator* navigator = kit::Navigator::maybeOf(context);
  popToCaller();
  return navigator;
}

}  // namespace

// An SMS has no subject, so that field of the texts stays empty.
QString inviteSmsUri(const QString& phone, const QString& text) {
  return people::invitationUri(people::InviteChannelKind::sms, phone, people::InviteTexts{QString(), text});
}

QString inviteMailtoUri(const QString& address, const QString& subject, const QString& body) {
  return people::invitationUri(people::InviteChannelKind::email, address, people::InviteTexts{subject, body});
}

QCoro::Task<std::optional<QString>> fetchInviteToAppBody(QWidget* context, QString name, std::optional<QString> roomId) {
  QPointer<QWidget> guard(context);
  vcapp::VcAppApi* api = peopleContext().api;
  if (!api) co_return std::nullopt;
  const AppLocalizations t = textsFor(context);
  auto fetching = people::fetchInviteLink(api, peopleContext().errorTextForCode,
                                          people::inviteLinkRequest(t, QStringLiteral("application"), QString(), name, roomId));
  const InviteLinkResult result = co_await fetching;
  // Only the body goes on; the subject that comes with it is dropped here.
  if (result.texts) co_return result.texts->body;
  showErrorSheet(guard, result.failedOperation, result.message);
  co_return std::nullopt;
}

QCoro::Task<bool> shareInviteToAppByName(QWidget* context, QString name, std::optional<QString> roomId) {
  QPointer<QWidget> guard(context);
  const AppLocalizations t = textsFor(context);
  // A name of blanks only, such as "  ", becomes the fallback; any other name is passed on
  // untrimmed.
  if (name.trimmed().isEmpty()) name = t.userFallback();
  std::optional<QString> failure;
  try {
    auto fetching = fetchInviteToAppBody(context, name, roomId);
    const std::optional<QString> text = co_await fetching;
    // Without a text the fetch has already shown its error sheet, so no second one follows.
    if (!text || !guard) co_return false;
    // The text holds the invitation link, which lets anyone in: it is logged cleaned, with its length.
    appLog(LogLabel::push, QStringLiteral("Share.share"),
           QStringLiteral("length=%1 text=\"%2\"").arg(text->size()).arg(redactLogForReport(text->left(kLoggedInviteChars))));
    const auto& share = kit::feedbackHooks().share;
    // The rectangle is the widget's area in screen coordinates, given to the hook as the place the
    // share starts from.
    if (share) share(*text, QRectF(guard->mapToGlobal(QPoint(0, 0)), guard->size()));
    appLog(LogLabel::push, QStringLiteral("Share.share result"),
           QStringLiteral("status=%1 raw=%2").arg(share ? QStringLiteral("shown") : QStringLiteral("unavailable"), QString()));
    // With no share hook set, the log says "unavailable" and the result is false, without an error
    // sheet or a History refresh.
    if (!share) co_return false;
    auto refreshing = refreshHistory();
    co_await refreshing;
    co_return true;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  showErrorSheet(guard, QStringLiteral("Share.share"), *failure);
  co_return false;
}

QCoro::Task<> startInviteByLinkFlow(QWidget* context, std::optional<QString> roomId, std::function<void()> popToCallerBeforeShare) {
  QPointer<QWidget> guard(context);
  const AppLocalizations t = textsFor(context);
  RenameSheetOptions sheet;
  sheet.title = t.inviteByLink();
  sheet.label = t.contactName();
  auto asking = showRenameSheet(context, sheet);
  const std::optional<QString> name = co_await asking;
  // A cancelled sheet and a blank name both end the flow silently, before any link is requested.
  if (!guard || !name || name->trimmed().isEmpty()) co_return;
  QWidget* fetchIn = guard;
  const QString chosen = *name;
  // Passed as a callable rather than a running task, so the fetch begins when the overlay helper
  // calls it. Name and room are captured by value.
  std::function<QCoro::Task<std::optional<QString>>()> fetch = [fetchIn, chosen, roomId] {
    return fetchInviteToAppBody(fetchIn, chosen, roomId);
  };
  auto fetching = kit::runWithLoadingOverlay<std::optional<QString>>(guard, fetch);
  const std::optional<QString> text = co_await fetching;
  if (!text || !guard) co_return;
  // With a room or a callback given, this step is skipped and the text is copied at once.
  // Dismissing the sheet ends the flow without a copy.
  if (!roomId && !popToCallerBeforeShare) {
    auto offering = people::showInviteLinkShareSheet(guard, chosen);
    const std::optional<people::InviteLinkShareAction> action = co_await offering;
    if (!action || !guard) co_return;
  }
  // The callback may remove the widget along with its route, so the toast then belongs to the
  // navigator, which stays. If there is none, the flow stops before the copy.
  QPointer<QWidget> target = popToCallerBeforeShare ? navigatorAfter(guard, popToCallerBeforeShare) : guard.data();
  if (!target) co_return;
  auto copying = kit::copyToClipboardWithToast(target, *text, t.linkCopied());
  co_await copying;
  auto refreshing = refreshHistory();
  co_await refreshing;
}

QCoro::Task<> sendInviteToPhoneContact(QWidget* context, PhoneContact contact, bool showSentSheet,
                                       std::function<void()> popBeforeLaunchUrl) {
  QPointer<QWidget> guard(context);
  // Held by reference, and its clock and URI opener are read after the waits, so the context must
  // outlive the flow.
  people::PeopleContext& c = peopleContext();
  if (!c.api) co_return;
  const AppLocalizations t = textsFor(context);
  // Every channel other than email is handled as SMS, here and in the URI and toast below.
  const bool email = contact.channel == InviteChannel::email;
  auto fetching = people::fetchInviteLink(
      c.api, c.errorTextForCode,
      people::inviteLinkRequest(t, email ? QStringLiteral("email") : QStringLiteral("sms"), contact.phoneOrAddress, contact.name, std::nullopt));
  const InviteLinkResult result = co_await fetching;
  if (!result.texts) {
    // A failure that is no refusal is not shown once the caller's route is to be left.
    const bool refusal = !result.failedOperation.contains(u'/');
    // An operation name without a slash counts as a refusal and is shown in either case; one with
    // a slash is shown only when no callback was given.
    if (refusal || !popBeforeLaunchUrl) showErrorSheet(guard, result.failedOperation, result.message);
    co_return;
  }
  if (!guard) co_return;
  // The route is left before the other program opens. Contact and texts live in the coroutine, so
  // they survive the pop.
  QPointer<QWidget> working = popBeforeLaunchUrl ? navigatorAfter(guard, popBeforeLaunchUrl) : guard.data();
  const QString uri = email ? inviteMailtoUri(contact.phoneOrAddress, result.texts->subject, result.texts->body)
                            : inviteSmsUri(contact.phoneOrAddress, result.texts->body);
  // An unset opener counts as a failed launch. Opening needs no widget, so it is tried even when
  // working is null; the toasts, the refresh and the sent sheet need one.
  const bool launched = c.openExternalUri && c.openExternalUri(uri);
  if (!working) co_return;
  if (!launched) {
    kit::showAppToast(working, email ? t.openEmailFailed() : t.openSmsFailed());
    co_return;
  }
  auto refreshing = refreshHistory();
  co_await refreshing;
  // Checked again because the refresh was another wait.
  if (!working) co_return;
  if (showSentSheet) {
    // Back to the first route before the sheet is scheduled, which is given no widget of its own.
    if (kit::Navigator* navigator = kit::Navigator::maybeOf(working)) navigator->popUntilFirst();
    const QDateTime now = c.clock ? c.clock->now() : QDateTime::currentDateTime();
    people::scheduleInviteSentBottomSheet(contact.channel, contact.name, contact.phoneOrAddress, now);
  } else if (popBeforeLaunchUrl) {
    kit::showAppToast(working, t.sentTo(contact.phoneOrAddress));
  }
}

QCoro::Task<bool> invitePelorinContactToRoom(QWidget* context, QString userId, qint64 roomId) {
  QPointer<QWidget> guard(context);
  people::PeopleContext& c = peopleContext();
  if (!c.api) co_return false;
  const AppLocalizations t = textsFor(context);
  std::optional<QString> failure;
  std::optional<QString> refused;
  try {
    auto inviting = c.api->inviteOne(QString::number(roomId), userId);
    const vcapp::InviteOneResponse reply = co_await inviting;
    // If the screen closed during the wait, the result is false whatever the reply says.
    if (!guard) co_return false;
    if (reply.result == 0) co_return true;
    auto describing = people::refusalText(c.errorTextForCode, reply.result, t.linkFailed());
    failure = co_await describing;
  } catch (const BusinessApiError& error) {
    refused = error.message();
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  // The ways to this point assign either refused or failure. A refusal's own message wins, but a
  // blank one is replaced by the general link text.
  if (refused) failure = refused->trimmed().isEmpty() ? t.linkFailed() : *refused;
  showErrorSheet(guard, QStringLiteral("InviteOne"), *failure);
  co_return false;
}

}  // namespace app
