/*
 * Gives a typer's name at once when the user info state already holds an answer, and otherwise
 * starts one background look-up for that id and returns an empty string until the caller asks
 * again.
 */
#include "app/typer_names.h"

#include <QSet>
#include <memory>

#include "app_core_kit/fire_and_forget.h"
#include "state/app_controller/app_controller.h"
#include "state/user_info_providers.h"
#include "ui/message_lines/typing_label.h"

namespace app {

namespace {

// Waits for a typer's user info, then tells the caller to draw the name.
QCoro::Task<> lookUpTyper(QPointer<AppController> owner, qint64 internalId, std::function<void()> arrived) {
  if (!owner) co_return;
  QCoro::Task<UserInfoAnswer> lookUp = owner->userInfo().userInfoByInternalIdProvider(internalId);
  const UserInfoAnswer answer = co_await lookUp;
  if (answer && arrived) arrived();
}

QString typerName(QPointer<AppController> owner, QSet<qint64>* asked, qint64 internalId, std::function<void()> arrived) {
  if (!owner) return QString();
  const AsyncValue<UserInfoAnswer> known = owner->userInfo().internalIdState(internalId);
  if (const UserInfoAnswer* answer = known.dataOrNull()) {
    // An answer can be known and still hold no user; that gives an empty name and starts no
    // look-up.
    return *answer ? resolveDisplayNameForUserInfo(owner->data(), **answer) : QString();
  }
  // The id enters the set before the look-up starts and is not taken out, so repeated redraws
  // start nothing more for it.
  if (!asked->contains(internalId)) {
    asked->insert(internalId);
    fireAndForget(lookUpTyper(owner, internalId, std::move(arrived)), QStringLiteral("Home/typerName"));
  }
  return QString();
}

}  // namespace

TyperNameLookup typerNameLookup(QPointer<AppController> owner) {
  // Copies of the returned function share one set, so they ask once per id between them.
  return [owner, asked = std::make_shared<QSet<qint64>>()](qint64 id, std::function<void()> arrived) {
    return typerName(owner, asked.get(), id, std::move(arrived));
  };
}

}  // namespace app
