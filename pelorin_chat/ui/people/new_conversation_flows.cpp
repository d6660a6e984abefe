#include "ui/people/new_conversation_flows.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/history_tab.h"
#include "ui/people/contacts_screen.h"
#include "ui/people/group_screens.h"
#include "ui/people/people_context.h"
#include "ui/people/user_actions.h"

namespace app::people {

namespace {

QList<PelorinContact> appContacts() {
  AppController* app = peopleContext().controller;
  return app ? app->data().pelorinContacts : QList<PelorinContact>();
}

}  // namespace

std::optional<PelorinContact> findPelorinContactById(const QList<PelorinContact>& contacts, const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  for (const PelorinContact& c : contacts) {
    if (c.id == id) return c;
  }
  return std::nullopt;
}

void startAddContact(QWidget* context) {
  if (peopleContext().showAddNewContact) peopleContext().showAddNewContact(context);
}

QCoro::Task<std::optional<PelorinContact>> pickPelorinContact(QWidget* context) {
  QPointer<QWidget> guard(context);
  if (appContacts().isEmpty()) {
    startAddContact(context);
    co_return std::nullopt;
  }
  ContactsScreen::Options options;
  options.pickMode = true;
  kit::Route* route = openContactsScreen(context, options);
  kit::RouteAwaiter awaiter{route, QVariant()};
  const QVariant result = co_await awaiter;
  if (!guard || !result.isValid()) co_return std::nullopt;
  if (result.canConvert<PelorinContact>() && result.metaType() == QMetaType::fromType<PelorinContact>()) {
    co_return result.value<PelorinContact>();
  }
  if (result.metaType() == QMetaType::fromType<QString>()) co_return findPelorinContactById(appContacts(), result.toString());
  co_return std::nullopt;
}

QCoro::Task<> callPelorinContact(QWidget* context, PelorinContact contact, bool audioOnly) {
  auto calling = callAppContact(context, std::move(contact), audioOnly, false);
  co_await calling;
  fireAndForget(requestHistoryRefresh(), QStringLiteral("People/history after call"));
}

QCoro::Task<> startDirectChatFlow(QWidget* context) {
  QPointer<QWidget> guard(context);
  auto picking = pickPelorinContact(context);
  const std::optional<PelorinContact> contact = co_await picking;
  if (!guard || !contact) co_return;
  auto opening = openChatWithUser(guard, contact->id, false);
  co_await opening;
}

QCoro::Task<> startNewVideoCall(QWidget* context) {
  QPointer<QWidget> guard(context);
  OutgoingCalls* calls = peopleContext().calls;
  if (calls && !calls->callsAllowed()) {
    calls->expandCurrentCall();
    co_return;
  }
  auto picking = pickPelorinContact(context);
  const std::optional<PelorinContact> contact = co_await picking;
  if (!guard || !contact) co_return;
  auto calling = callPelorinContact(guard, *contact);
  co_await calling;
}

QCoro::Task<> showNewChatTypePicker(QWidget* context) {
  QPointer<QWidget> guard(context);
  if (appContacts().isEmpty()) {
    startAddContact(context);
    co_return;
  }
  const AppLocalizations t = textsFor(context);
  QList<kit::MenuEntry> entries = {
      kit::AppBottomSheetMenuItem(kit::Icon::person, t.newChatTileDirect(), [](QWidget* row) { kit::closeRoute(row, QStringLiteral("direct")); }),
      kit::AppBottomSheetMenuItem(kit::Icon::chat, t.newChatTileGroup(), [](QWidget* row) { kit::closeRoute(row, QStringLiteral("group")); }),
      kit::AppBottomSheetMenuItem(kit::Icon::add, t.addContact(), [](QWidget* row) { kit::closeRoute(row, QStringLiteral("contact")); }),
  };
  const QString title = t.newChat();
  kit::WidgetBuilder menu = [entries, title](QWidget*) { return new kit::AppBottomSheetMenu(entries, title); };
  auto choosing = kit::showAppBottomSheet<QString>(context, menu, kit::AppSheetOptions{});
  const std::optional<QString> chosen = co_await choosing;
  if (!guard || !chosen) co_return;
  if (*chosen == u"direct") {
    auto flow = startDirectChatFlow(guard);
    co_await flow;
  } else if (*chosen == u"group") {
    auto flow = startCreateGroupChatFlow(guard);
    co_await flow;
  } else {
    startAddContact(guard);
  }
}

}  // namespace app::people
