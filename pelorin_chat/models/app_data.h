#pragma once
// The saved application-state document: everything the application keeps
// about the signed-in account between runs. An immutable value: holders get
// it by const reference and a change copies it (its containers are implicitly
// shared, so a copy is cheap) and replaces it as a whole.
//
//   AppData next = state.data;
//   next.chats = newChats;

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

#include "models/chat.h"
#include "models/chat_draft.h"
#include "models/contacts.h"
#include "models/json_io.h"
#include "models/message_list.h"
#include "models/name_and_value_meta_lookup.h"

namespace app {

enum class HomeTabId { calls, chats, contacts, settings, wallet };
QString toName(HomeTabId tab);
std::optional<HomeTabId> homeTabIdFromNameOrNull(const std::optional<QString>& name);
QString toName(AccountPasswordState state);

struct AppData {
  QList<PelorinContact> pelorinContacts;
  QList<QString> favoriteContactOrder;
  QList<PhoneContact> phoneContacts;
  QList<CallLog> callLogs;
  QList<Chat> chats;
  MessageCache messages;
  QString themeMode = QStringLiteral("system");
  double textScale = 1.0;
  QString accountAvatarUrl;
  QString accountName;
  QString accountId;
  QString accountQrId;
  qint64 accountInternalId = 0;
  QString accountHvAddress;
  bool accountNameAssigned = true;
  std::optional<DateTime> accountNameOfferAt;
  int accountNameOfferCount = 0;
  AccountPasswordState accountPasswordState = AccountPasswordState::unavailable;
  std::optional<DateTime> accountPasswordOfferAt;
  int accountPasswordOfferCount = 0;
  QSet<QString> hvEncryptedChatIds;
  HomeTabId homeActiveTab = HomeTabId::chats;
  QList<HomeTabId> homeTabsOrder = {HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings};
  bool homeProfileTabEnabled = false;
  int homeDefaultsVersion = 2;
  QString chatsListFilter = QStringLiteral("all");
  QString contactsViewMode = QStringLiteral("app");
  std::optional<DateTime> lastSync;
  bool isLoggedIn = false;
  bool pushSubscribed = false;
  // Secrets: kept in secure storage by AppRepository, never in the document.
  QString pushToken;
  QString voipToken;
  bool accountIsTester = false;
  QList<QString> accountRoles;
  bool localAuthEnabled = false;
  QString signalRUrl;
  QString socketIoHost;
  int socketIoPort = 0;
  QString socketIoPath;
  QString socketIoNamespace;
  QString socketIoSubscriptionToken;  // secret, as above
  QMap<QString, ChatDraft> drafts;
  QMap<QString, QSet<QString>> groupCallExcludedMembers;
  QList<QString> recentForwardChatIds;
  bool chatPasteBarEnabled = false;
  bool chatAutoCapitalizeEnabled = true;
  bool chatDoubleSpacePeriodEnabled = true;
  bool spellAutocorrectEnabled = true;
  QList<QString> spellCustomWords;
  bool uploadProgressShowBytes = false;
  bool printHeaderFooter = true;
  bool appBarLoadingIndicator = false;
  bool balanceHidden = false;
  QString unreadFilterMode = QStringLiteral("always");
  std::optional<QString> chatListItemMode;
  bool useCustomChatTextScale = false;
  double chatTextScale = 1.0;
  QString emojiSuggestMode = QStringLiteral("after_colon");
  QMap<QString, QList<MessageReaction>> unreadReactionsByChat;

  // The document of a fresh installation and of sign-out.
  static AppData empty() { return AppData(); }

  // Throws JsonReadError on a value of the wrong type; nothing is partially applied.
  static AppData fromJson(const Json& document);
  // Never writes drafts, secret-mode chats, unread reactions or the three
  // secrets; "messages" only when asked.
  Json toJson(bool includeMessages = true) const;

  bool hasRole(const QString& role) const { return accountRoles.contains(role); }
  bool accountCanSeeLogs() const { return accountIsTester || hasRole(QStringLiteral("logs")); }
  bool accountPasswordOfferDue(const DateTime& now) const;
  bool accountNameOfferDue(const DateTime& now) const;
};

// The display name of a stored document without one.
QString placeholderAccountName();

Json encodeDrafts(const QMap<QString, ChatDraft>& drafts);
// Any decoded value; keeps only non-empty drafts. Errors of ChatDraft.fromJson pass on.
QMap<QString, ChatDraft> decodeDrafts(const Json& value);

}  // namespace app
