// AppController: committing a finished sign-in.
#include <QPointer>

#include "errors/api_error.h"
#include "models/model_texts.h"
#include "state/app_controller/app_controller.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

AppData AppController::signedInData(const AppData& current, const LoginFacts& facts, const QString& userFallback) {
  // What an earlier account's work left in the store (its chats, messages, drafts, contacts and calls) is
  // not the new account's.
  AppData d = current;
  const auto forget = [](auto&... fields) { ((fields = {}), ...); };
  forget(d.chats, d.messages, d.drafts, d.groupCallExcludedMembers, d.recentForwardChatIds, d.pelorinContacts,
         d.favoriteContactOrder, d.callLogs, d.hvEncryptedChatIds, d.unreadReactionsByChat);
  const QString name = facts.name.value_or(QString()).trimmed();
  d.accountId = facts.authId;
  d.accountName = !name.isEmpty() ? name : (!userFallback.isEmpty() ? userFallback : QStringLiteral("User"));
  d.accountAvatarUrl = facts.avatarUrl.value_or(QString()).trimmed();
  d.isLoggedIn = true;
  d.accountIsTester = facts.roles.contains(u"tester"_qs) || facts.roles.contains(u"developer"_qs);
  d.accountRoles = facts.roles;
  d.accountNameAssigned = facts.nameAssigned;
  d.accountNameOfferAt.reset();
  d.accountNameOfferCount = 0;
  d.accountPasswordState = facts.passwordState;
  d.accountPasswordOfferAt.reset();
  d.accountPasswordOfferCount = 0;
  // Without a public id the one known stays only for the same account (the account-information fetch
  // fills it otherwise): a document left signed out by a lost activation still holds the earlier
  // account's, and it would be taken as the new account's own id.
  const QString publicId = facts.publicUserId.value_or(QString()).trimmed();
  if (!publicId.isEmpty()) {
    d.accountQrId = publicId;
  } else if (current.accountId != facts.authId) {
    d.accountQrId.clear();
  }
  return d;
}

QCoro::Task<> AppController::loginWithAuth(LoginFacts facts) {
  QPointer<AppController> self(this);
  ++_signInGeneration;
  setPasswordResetOffer(facts.passwordResetOffer);
  AppData d = signedInData(_state.data(), facts, localizedTextOr(u"userFallback", QStringLiteral("User")));
  const bool hasPublicId = !facts.publicUserId.value_or(QString()).trimmed().isEmpty();
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
  if (!self) co_return;
  QCoro::Task<> wallet = applyWalletRole(facts.roles);
  co_await std::move(wallet);
  if (!self) co_return;
  if (!hasPublicId) fetchAccountQrId();
  // The push registration of a previous session goes first.
  QCoro::Task<> unsubscribing = unsubscribePushLogged(QStringLiteral("[AppController] loginWithAuth unsubscribe (old): "));
  co_await std::move(unsubscribing);
  if (!self) co_return;
  ensurePushSubscribed();
  startBackground(maybeSendFaceAuthPhotoToNotes(), QStringLiteral("faceAuthPhoto"));
}

QCoro::Task<> AppController::unsubscribePushLogged(QString failurePrefix) {
  if (!_deps.push) co_return;
  try {
    PushSubscription::Reader read = [this] { return _state.data(); };
    PushSubscription::Writer write = pushWriter();
    QCoro::Task<> unsubscribing = _deps.push->unsubscribe(read, write, _state.data().pushSubscribed);
    co_await std::move(unsubscribing);
  } catch (...) {
    console(failurePrefix + errorTextForm(std::current_exception()));
  }
}

}  // namespace app
