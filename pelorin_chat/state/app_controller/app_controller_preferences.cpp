// AppController: the display and editor preferences of the saved document.

#include "config/boot_preferences.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// The first occurrence decides the place: [A, B, A] becomes [A, B].
QList<HomeTabId> dedupHomeTabs(const QList<HomeTabId>& tabs) {
  QList<HomeTabId> result;
  for (HomeTabId tab : tabs) {
    if (!result.contains(tab)) result.append(tab);
  }
  return result;
}

}  // namespace

// One setter that writes only a changed value of one document field.
#define APP_CONTROLLER_ON_CHANGE_SETTER(method, Type, field)  \
  QCoro::Task<> AppController::method(Type value) {           \
    if (_state.data().field == value) co_return;             \
    AppData d = _state.data();                                \
    d.field = value;                                          \
    QCoro::Task<> writing = commit(std::move(d));             \
    co_await std::move(writing);                              \
  }

// One setter that writes on every call.
#define APP_CONTROLLER_ALWAYS_SETTER(method, Type, field)     \
  QCoro::Task<> AppController::method(Type value) {           \
    AppData d = _state.data();                                \
    d.field = value;                                          \
    QCoro::Task<> writing = commit(std::move(d));             \
    co_await std::move(writing);                              \
  }

// Each use names the setter, its value type and the AppData field. This suits a preference that
// takes its value as it comes; the ones that check or adjust their value are written out below.
APP_CONTROLLER_ON_CHANGE_SETTER(setHomeProfileTabEnabled, bool, homeProfileTabEnabled)
APP_CONTROLLER_ON_CHANGE_SETTER(setPrintHeaderFooter, bool, printHeaderFooter)
APP_CONTROLLER_ON_CHANGE_SETTER(setUploadProgressShowBytes, bool, uploadProgressShowBytes)
APP_CONTROLLER_ON_CHANGE_SETTER(setChatPasteBarEnabled, bool, chatPasteBarEnabled)
APP_CONTROLLER_ON_CHANGE_SETTER(setChatDoubleSpacePeriodEnabled, bool, chatDoubleSpacePeriodEnabled)
APP_CONTROLLER_ON_CHANGE_SETTER(setChatAutoCapitalizeEnabled, bool, chatAutoCapitalizeEnabled)
APP_CONTROLLER_ON_CHANGE_SETTER(setSpellAutocorrectEnabled, bool, spellAutocorrectEnabled)
APP_CONTROLLER_ON_CHANGE_SETTER(setAppBarLoadingIndicator, bool, appBarLoadingIndicator)
APP_CONTROLLER_ALWAYS_SETTER(setTextScale, double, textScale)
APP_CONTROLLER_ALWAYS_SETTER(setChatTextScale, double, chatTextScale)
APP_CONTROLLER_ALWAYS_SETTER(setLocalAuthEnabled, bool, localAuthEnabled)

#undef APP_CONTROLLER_ON_CHANGE_SETTER
#undef APP_CONTROLLER_ALWAYS_SETTER

QCoro::Task<> AppController::setHomeTabsOrder(QList<HomeTabId> tabs) {
  const QList<HomeTabId> next = dedupHomeTabs(tabs);
  // An empty order is ignored. This also guarantees that next.first() below has an element to
  // return.
  if (next.isEmpty()) co_return;
  const AppData& cur = _state.data();
  // Keeps the active tab inside the order. With B active, a new order [A, C] makes A active, while
  // [C, B] leaves B active.
  const HomeTabId active = next.contains(cur.homeActiveTab) ? cur.homeActiveTab : next.first();
  if (next == cur.homeTabsOrder && active == cur.homeActiveTab) co_return;
  // `cur` refers to the live document, so it is copied here, before the first co_await, and not
  // used after it.
  AppData d = cur;
  d.homeTabsOrder = next;
  d.homeActiveTab = active;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::setHomeActiveTab(HomeTabId tab) {
  const AppData& cur = _state.data();
  // A tab outside the current order is ignored, which keeps the rule that setHomeTabsOrder sets
  // up: the active tab is one of the ordered tabs.
  if (!cur.homeTabsOrder.contains(tab) || cur.homeActiveTab == tab) co_return;
  AppData d = cur;
  d.homeActiveTab = tab;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::setChatsListFilter(QString value) {
  static const QStringList kKnown{QStringLiteral("unread"), QStringLiteral("favorites"), QStringLiteral("ai_bot"),
                                  QStringLiteral("service")};
  // An unknown value is not rejected but stored as "all". The match is exact, so "Unread" with a
  // capital letter also ends up as "all".
  const QString stored = kKnown.contains(value) ? value : QStringLiteral("all");
  if (_state.data().chatsListFilter == stored) co_return;
  AppData d = _state.data();
  d.chatsListFilter = stored;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::setEmojiSuggestMode(QString value) {
  static const QStringList kModes{QStringLiteral("after_colon"), QStringLiteral("always"), QStringLiteral("never")};
  // Here an unknown mode is ignored and the stored one stays, unlike the chats list filter, which
  // falls back to a default. The two mode setters that follow work the same way.
  if (!kModes.contains(value) || _state.data().emojiSuggestMode == value) co_return;
  AppData d = _state.data();
  d.emojiSuggestMode = value;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::setChatListItemMode(QString value) {
  static const QStringList kModes{QStringLiteral("twoLine"), QStringLiteral("threeLine")};
  if (!kModes.contains(value) || _state.data().chatListItemMode == value) co_return;
  AppData d = _state.data();
  d.chatListItemMode = value;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::setUnreadFilterMode(QString value) {
  static const QStringList kModes{QStringLiteral("always"), QStringLiteral("auto")};
  if (!kModes.contains(value) || _state.data().unreadFilterMode == value) co_return;
  AppData d = _state.data();
  d.unreadFilterMode = value;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::setThemeMode(QString mode) {
  AppData d = _state.data();
  d.themeMode = mode;
  // Publishing comes first, so the new theme is in the state before any saving is awaited. `d` is
  // passed as a copy here because saveData takes it over below.
  publishData(d);
  // The mode is also saved through ThemeBoot, apart from the document. That save runs in the
  // background; this method waits only for the document.
  startBackground(ThemeBoot::save(mode), QStringLiteral("ThemeBoot.save"));
  QCoro::Task<> saving = saveData(std::move(d));
  co_await std::move(saving);
}

QCoro::Task<> AppController::setUseCustomChatTextScale(bool on) {
  const AppData& cur = _state.data();
  if (cur.useCustomChatTextScale == on) co_return;
  AppData d = cur;
  // A chat scale of exactly 1.0 counts as not set and starts from the general scale, so switching
  // on causes no jump in size: with textScale 1.3 it becomes 1.3, while a chat scale of 1.15 is
  // kept. Switching off leaves the number stored for the next time.
  if (on && d.chatTextScale == 1.0) d.chatTextScale = d.textScale;
  d.useCustomChatTextScale = on;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::addSpellCustomWord(QString word) {
  const QString trimmed = word.trimmed();
  if (trimmed.isEmpty()) co_return;
  const QString lower = trimmed.toLower();
  for (const QString& stored : _state.data().spellCustomWords) {
    // Case is ignored when looking for duplicates, but the word is stored as typed: after "Qt",
    // adding " qt " changes nothing.
    if (stored.toLower() == lower) co_return;
  }
  AppData d = _state.data();
  d.spellCustomWords.append(trimmed);
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::removeSpellCustomWord(QString word) {
  const QString target = word.trimmed().toLower();
  AppData d = _state.data();
  // Matches as addSpellCustomWord does, trimmed and without regard to case, so "QT" removes a
  // stored "Qt". All entries that match go at once.
  const qsizetype removed = d.spellCustomWords.removeIf([&](const QString& w) { return w.toLower() == target; });
  // Without a match the edited copy is simply discarded and nothing is committed.
  if (removed == 0) co_return;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

}  // namespace app
