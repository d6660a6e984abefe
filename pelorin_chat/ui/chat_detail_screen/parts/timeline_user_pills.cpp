/*
 * Feeds the pills in a chat's bubbles from the controller's user info. The constructor wraps four
 * controller calls into one look-up source and gives it to a shared look-up object, whose arrival
 * hook is the caller's rebuild. Each call for a pill state then makes a new state that reads
 * through that same object, and the name resolvers are built on such a state.
 */
#include "ui/chat_detail_screen/parts/timeline_user_pills.h"

#include "state/app_controller/app_controller.h"
#include "state/realtime/people_caches.h"
#include "state/user_info_providers.h"

namespace app {

namespace {
// A coroutine with nothing to await, so that both branches of the look-ups below have the same
// task type.
QCoro::Task<UserInfoAnswer> noAnswer() { co_return std::nullopt; }
}  // namespace

TimelineUserPills::TimelineUserPills(QPointer<AppController> app, std::function<void()> rebuild) {
  UserInfoSource source;
  // With the controller gone this gives a finished answer without a user, not a loading one, so
  // nothing waits for it.
  source.externalState = [app](const QString& id) {
    return app ? app->userInfo().externalIdState(id) : AsyncValue<UserInfoAnswer>::data(std::nullopt);
  };
  source.lookUpExternal = [app](QString id) {
    return app ? app->userInfo().userInfoByExternalIdProvider(std::move(id)) : noAnswer();
  };
  source.internalState = [app](qint64 id) {
    return app ? app->userInfo().internalIdState(id) : AsyncValue<UserInfoAnswer>::data(std::nullopt);
  };
  source.lookUpInternal = [app](qint64 id) {
    return app ? app->userInfo().userInfoByInternalIdProvider(id) : noAnswer();
  };
  _lookups = std::make_shared<UserPillLookups>(std::move(source));
  _lookups->onArrived = std::move(rebuild);
}

std::shared_ptr<UserPillState> TimelineUserPills::stateFor(
    const AppData& data, bool secretMode, const QWidget* themed,
    std::function<void(const QString& userId)> openUserSheet) const {
  auto state = std::make_shared<UserPillState>();
  state->data = data;
  state->member = [](const QString& id) -> std::optional<std::pair<QString, QString>> {
    const auto at = resolvedMemberCache().constFind(id);
    if (at == resolvedMemberCache().constEnd()) return std::nullopt;
    return std::make_pair(at->name, at->avatarUrl);
  };
  // Held weakly, so a state kept by a row doesn't keep the look-ups alive; once they are gone,
  // both readers return nullopt.
  std::weak_ptr<UserPillLookups> lookups = _lookups;
  state->userInfoByExternalId = [lookups](const QString& id, bool watch) -> std::optional<vcapp::UserInfo> {
    const auto l = lookups.lock();
    return l ? l->external(id, watch) : std::nullopt;
  };
  state->userInfoByInternalId = [lookups](qint64 id, bool watch) -> std::optional<vcapp::UserInfo> {
    const auto l = lookups.lock();
    return l ? l->internal(id, watch) : std::nullopt;
  };
  state->localOnly = secretMode;
  state->openUserSheet = std::move(openUserSheet);
  const kit::ThemeData theme = kit::ThemeData::of(themed);
  state->colors = theme.colors;
  state->pillFontSize = theme.text.bodySmall.size;
  return state;
}

UserNameResolvers TimelineUserPills::namesFor(const AppData& data, bool secretMode, const QWidget* themed) const {
  // The sheet callback stays empty because only the names are wanted here.
  return userNameResolvers(stateFor(data, secretMode, themed, {}));
}

}  // namespace app
