#include "models/app_data.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

constexpr std::string_view kAppDataWhere = "AppData";
constexpr std::array<const char16_t*, 5> kTabNames = {u"calls", u"chats", u"contacts", u"settings", u"wallet"};
constexpr std::array<const char16_t*, 3> kPasswordStates = {u"unavailable", u"notSet", u"assigned"};
constexpr qint64 kOfferIntervalMicros = 7LL * 24 * 3600 * 1'000'000;

Json texts(const QList<QString>& list) {
  Json j = Json::array();
  for (const QString& text : list) j.push_back(toUtf8(text));
  return j;
}

template <typename T>
Json records(const QList<T>& list) {
  Json j = Json::array();
  for (const T& record : list) j.push_back(record.toJson());
  return j;
}

Json optionalDateJson(const std::optional<DateTime>& time) {
  return time ? Json(toUtf8(time->toIso8601())) : Json(nullptr);
}

const Json* find(const Json& doc, const char* key) {
  const auto it = doc.find(key);
  return it == doc.end() || it->is_null() ? nullptr : &*it;
}

PelorinContact legacyContactToPelorin(const Json& json) {
  constexpr std::string_view where = "legacy contact";
  const JsonNode obj(json);
  PelorinContact c;
  c.id = textOr(obj, where, "id");
  c.name = textOr(obj, where, "name");
  c.avatarUrl = textOr(obj, where, "avatarUrl");
  auto created = optionalDate(obj, where, "created");
  if (!created) created = optionalDate(obj, where, "createdAt");
  c.created = created.value_or(modelNow());
  c.updated = optionalDate(obj, where, "updated").value_or(c.created);
  c.isFavorite = boolOr(obj, where, "isFavorite", false);
  c.hasApp = hasValue(obj, "hasApp") ? boolOr(obj, where, "hasApp", false) : legacyBool(obj, "invited").value_or(false);
  c.hasMeInContacts = boolOr(obj, where, "hasMeInContacts", false);
  return c;
}

void readContacts(const Json& doc, AppData& d) {
  const JsonNode obj(doc);
  const bool hasPelorin = find(doc, "pelorinContacts") != nullptr;
  const char* phoneKey = find(doc, "phoneContacts") ? "phoneContacts" : "localContacts";
  const bool hasPhone = find(doc, phoneKey) != nullptr;
  if (hasPelorin && hasPhone) {
    d.pelorinContacts = recordList(obj, kAppDataWhere, "pelorinContacts", [](const JsonNode& n) { return PelorinContact::fromJson(n.json()); });
    d.phoneContacts = recordList(obj, kAppDataWhere, phoneKey, [](const JsonNode& n) { return PhoneContact::fromJson(n.json()); });
    return;
  }
  // Documents from before the split keep both kinds in "contacts".
  const auto legacy = recordList(obj, kAppDataWhere, "contacts", [](const JsonNode& n) { return n.json(); });
  for (const Json& entry : legacy) {
    const auto id = entry.find("id");
    const bool local = id != entry.end() && id->is_string() && id->get_ref<const std::string&>().rfind("local-", 0) == 0;
    if (local) d.phoneContacts.append(PhoneContact::fromJson(entry));
    else d.pelorinContacts.append(legacyContactToPelorin(entry));
  }
}

QList<HomeTabId> normalizeHomeTabsOrder(const Json& doc) {
  QList<HomeTabId> order;
  const Json* value = find(doc, "homeTabsOrder");
  if (value && value->is_array()) {
    for (const Json& element : *value) {
      if (element.is_null()) continue;
      if (!element.is_string()) failRead(kAppDataWhere, "homeTabsOrder", "must hold texts only");
      const auto tab = homeTabIdFromNameOrNull(toQString(element.get_ref<const std::string&>()));
      if (tab && !order.contains(*tab)) order.append(*tab);
    }
  }
  if (order.isEmpty()) order = {HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings};
  return order;
}

HomeTabId normalizeHomeActiveTab(const Json& doc, const QList<HomeTabId>& order) {
  const JsonNode obj(doc);
  std::optional<HomeTabId> active = homeTabIdFromNameOrNull(optionalText(obj, kAppDataWhere, "homeActiveTab"));
  if (!active && doc.contains("homeTabIndex")) {
    // A number truncated; anything else, and anything outside 0 to 2, is 0.
    qint64 n = integerOf<qint64>(JsonNode(doc["homeTabIndex"])).value_or(0);
    if (n < 0 || n > 2) n = 0;
    static constexpr HomeTabId kLegacy[] = {HomeTabId::calls, HomeTabId::chats, HomeTabId::contacts};
    active = kLegacy[n];
  }
  if (!active || !order.contains(*active)) return order.first();
  return *active;
}

// Non-empty texts in order without repeats, up to `limit` (0: none). The
// repeats are found by a set: the custom dictionary may hold many thousand
// words.
QList<QString> normalizeStringList(const Json& doc, const char* key, qsizetype limit) {
  QList<QString> result;
  const Json* value = find(doc, key);
  if (!value || !value->is_array()) return result;
  const qsizetype room = limit > 0 ? std::min(limit, qsizetype(value->size())) : qsizetype(value->size());
  result.reserve(room);
  QSet<QString> seen;
  seen.reserve(room);
  for (const Json& element : *value) {
    if (limit > 0 && result.size() >= limit) break;
    if (!element.is_string() || element.get_ref<const std::string&>().empty()) continue;
    QString text = toQString(element.get_ref<const std::string&>());
    if (seen.contains(text)) continue;
    seen.insert(text);
    result.append(std::move(text));
  }
  return result;
}

QMap<QString, QSet<QString>> normalizeGroupCallExcludedMembers(const Json& doc) {
  QMap<QString, QSet<QString>> result;
  const Json* value = find(doc, "groupCallExcludedMembers");
  if (!value || !value->is_object()) return result;
  for (const auto& [chatId, members] : value->items()) {
    if (!members.is_array()) continue;
    QSet<QString> set;
    for (const Json& member : members) {
      if (member.is_string() && !member.get_ref<const std::string&>().empty()) {
        set.insert(toQString(member.get_ref<const std::string&>()));
      }
    }
    if (!set.isEmpty()) result.insert(toQString(chatId), set);
  }
  return result;
}

QString keptOr(const QString& value, std::initializer_list<const char*> kept, const QString& fallback) {
  for (const char* k : kept) {
    if (value == QLatin1String(k)) return value;
  }
  return fallback;
}

bool offerDue(const std::optional<DateTime>& lastOffer, const DateTime& now, bool loggedIn, bool eligible, int count,
              std::optional<int> maxCount) {
  if (!loggedIn || !eligible) return false;
  if (maxCount && count >= *maxCount) return false;
  return !lastOffer || now.microsecondsSinceEpoch() - lastOffer->microsecondsSinceEpoch() >= kOfferIntervalMicros;
}

}  // namespace

QString toName(HomeTabId tab) { return QString::fromUtf16(kTabNames[size_t(tab)]); }

std::optional<HomeTabId> homeTabIdFromNameOrNull(const std::optional<QString>& name) {
  if (!name) return std::nullopt;
  for (size_t i = 0; i < kTabNames.size(); ++i) {
    if (*name == QStringView(kTabNames[i])) return HomeTabId(i);
  }
  return std::nullopt;
}

QString toName(AccountPasswordState state) { return QString::fromUtf16(kPasswordStates[size_t(state)]); }

QString placeholderAccountName() { return QStringLiteral("Unnamed user"); }

AppData AppData::fromJson(const Json& doc) {
  if (!doc.is_object()) throw JsonReadError(QStringLiteral("AppData: not an object"));
  // Before anything recursive (the message reader, copies, text forms) sees it.
  if (!jsonDepthWithin(doc)) throw JsonReadError(QStringLiteral("AppData: nested deeper than %1").arg(kMaxJsonDepth));
  const JsonNode obj(doc);
  AppData d;
  readContacts(doc, d);
  d.favoriteContactOrder = textList(obj, kAppDataWhere, "favoriteContactOrder");
  d.callLogs = recordList(obj, kAppDataWhere, "callLogs", [](const JsonNode& n) { return CallLog::fromJson(n.json()); });
  d.chats = recordList(obj, kAppDataWhere, "chats", [](const JsonNode& n) { return Chat::fromJson(n.json()); });
  d.messages = MessageCache::fromFlat(recordList(obj, kAppDataWhere, "messages", [](const JsonNode& n) { return readChatMessage(n); }));
  d.homeTabsOrder = normalizeHomeTabsOrder(doc);
  d.homeActiveTab = normalizeHomeActiveTab(doc, d.homeTabsOrder);

  d.themeMode = textOr(obj, kAppDataWhere, "themeMode", QStringLiteral("system"));
  d.textScale = realOr(obj, kAppDataWhere, "textScale", 1.0);
  d.accountAvatarUrl = textOr(obj, kAppDataWhere, "accountAvatarUrl");
  d.accountName = textOr(obj, kAppDataWhere, "accountName", placeholderAccountName());
  d.accountId = textOr(obj, kAppDataWhere, "accountId");
  d.accountQrId = textOr(obj, kAppDataWhere, "accountQrId");
  d.accountInternalId = intOr<qint64>(obj, kAppDataWhere, "accountInternalId", 0);
  d.accountHvAddress = textOr(obj, kAppDataWhere, "accountHvAddress");
  d.accountNameAssigned = boolOr(obj, kAppDataWhere, "accountNameAssigned", true);
  d.accountNameOfferAt = lenientDate(obj, "accountNameOfferAt");
  d.accountNameOfferCount = intOr<int>(obj, kAppDataWhere, "accountNameOfferCount", 0);
  const QString passwordState = textOr(obj, kAppDataWhere, "accountPasswordState");
  for (size_t i = 0; i < kPasswordStates.size(); ++i) {
    if (passwordState == QStringView(kPasswordStates[i])) d.accountPasswordState = AccountPasswordState(i);
  }
  d.accountPasswordOfferAt = lenientDate(obj, "accountPasswordOfferAt");
  d.accountPasswordOfferCount = intOr<int>(obj, kAppDataWhere, "accountPasswordOfferCount", 0);
  d.homeProfileTabEnabled = boolOr(obj, kAppDataWhere, "homeProfileTabEnabled", true);
  if (const Json* version = find(doc, "homeDefaultsVersion"); version && !version->is_number_integer()) {
    failRead(kAppDataWhere, "homeDefaultsVersion", "must be an integer");
  }
  d.homeDefaultsVersion = intOr<int>(obj, kAppDataWhere, "homeDefaultsVersion", 0);
  d.chatsListFilter = keptOr(textOr(obj, kAppDataWhere, "chatsListFilter"), {"unread", "favorites", "ai_bot", "service"},
                             QStringLiteral("all"));
  d.contactsViewMode = keptOr(textOr(obj, kAppDataWhere, "contactsViewMode"), {"app", "phone"}, QStringLiteral("app"));
  d.lastSync = optionalDate(obj, kAppDataWhere, "lastSync");
  d.isLoggedIn = boolOr(obj, kAppDataWhere, "isLoggedIn", false);
  d.pushSubscribed = boolOr(obj, kAppDataWhere, "pushSubscribed", false);
  // Legacy documents held these secrets; they are read here once so that the
  // repository can move them into secure storage.
  d.pushToken = textOr(obj, kAppDataWhere, "pushToken");
  d.voipToken = textOr(obj, kAppDataWhere, "voipToken");
  d.socketIoSubscriptionToken = textOr(obj, kAppDataWhere, "socketIoSubscriptionToken");
  d.accountIsTester = boolOr(obj, kAppDataWhere, "accountIsTester", false);
  if (const Json* roles = find(doc, "accountRoles")) {
    if (!roles->is_array()) failRead(kAppDataWhere, "accountRoles", "must be a list");
    for (const Json& role : *roles) {
      d.accountRoles.append(role.is_string() ? toQString(role.get_ref<const std::string&>()) : toQString(role.dump()));
    }
  }
  d.localAuthEnabled = boolOr(obj, kAppDataWhere, "localAuthEnabled", false);
  d.signalRUrl = textOr(obj, kAppDataWhere, "signalRUrl");
  d.socketIoHost = textOr(obj, kAppDataWhere, "socketIoHost");
  d.socketIoPort = intOr<int>(obj, kAppDataWhere, "socketIoPort", 0);
  d.socketIoPath = textOr(obj, kAppDataWhere, "socketIoPath");
  d.socketIoNamespace = textOr(obj, kAppDataWhere, "socketIoNamespace");
  if (const Json* drafts = find(doc, "drafts")) d.drafts = decodeDrafts(*drafts);
  d.groupCallExcludedMembers = normalizeGroupCallExcludedMembers(doc);
  d.recentForwardChatIds = normalizeStringList(doc, "recentForwardChatIds", 7);
  d.spellCustomWords = normalizeStringList(doc, "spellCustomWords", 0);
  d.chatPasteBarEnabled = boolOr(obj, kAppDataWhere, "chatPasteBarEnabled", false);
  d.chatAutoCapitalizeEnabled = boolOr(obj, kAppDataWhere, "chatAutoCapitalizeEnabled", true);
  d.chatDoubleSpacePeriodEnabled = boolOr(obj, kAppDataWhere, "chatDoubleSpacePeriodEnabled", true);
  d.spellAutocorrectEnabled = boolOr(obj, kAppDataWhere, "spellAutocorrectEnabled", true);
  d.uploadProgressShowBytes = boolOr(obj, kAppDataWhere, "uploadProgressShowBytes", false);
  d.printHeaderFooter = boolOr(obj, kAppDataWhere, "printHeaderFooter", true);
  d.appBarLoadingIndicator = boolOr(obj, kAppDataWhere, "appBarLoadingIndicator", false);
  d.balanceHidden = boolOr(obj, kAppDataWhere, "balanceHidden", false);
  // The legacy truth values are read only when the mode gives nothing kept.
  d.unreadFilterMode = keptOr(textOr(obj, kAppDataWhere, "unreadFilterMode"), {"always", "auto"}, QString());
  if (d.unreadFilterMode.isEmpty()) {
    d.unreadFilterMode = legacyBool(obj, "autoHideUnreadFilter").value_or(false) ? QStringLiteral("auto")
                                                                                 : QStringLiteral("always");
  }
  const QString itemMode = textOr(obj, kAppDataWhere, "chatListItemMode");
  if (itemMode == u"twoLine" || itemMode == u"threeLine") d.chatListItemMode = itemMode;
  d.useCustomChatTextScale = boolOr(obj, kAppDataWhere, "useCustomChatTextScale", false);
  d.chatTextScale = realOr(obj, kAppDataWhere, "chatTextScale", 1.0);
  d.emojiSuggestMode = keptOr(textOr(obj, kAppDataWhere, "emojiSuggestMode"), {"after_colon", "always", "never"}, QString());
  if (d.emojiSuggestMode.isEmpty()) {
    d.emojiSuggestMode = legacyBool(obj, "emojiSuggestWithoutColon").value_or(false) ? QStringLiteral("always")
                                                                                     : QStringLiteral("after_colon");
  }
  return d;
}

Json AppData::toJson(bool includeMessages) const {
  Json j = Json::object();
  j["pelorinContacts"] = records(pelorinContacts);
  j["phoneContacts"] = records(phoneContacts);
  j["callLogs"] = records(callLogs);
  j["chats"] = records(chats);
  if (includeMessages) {
    Json list = Json::array();
    messages.forEach([&](const ChatMessage& m) { list.push_back(m.toJson()); });
    j["messages"] = std::move(list);
  }
  j["themeMode"] = toUtf8(themeMode);
  j["textScale"] = textScale;
  j["accountAvatarUrl"] = toUtf8(accountAvatarUrl);
  j["accountName"] = toUtf8(accountName);
  j["accountId"] = toUtf8(accountId);
  j["accountQrId"] = toUtf8(accountQrId);
  j["accountInternalId"] = accountInternalId;
  j["accountHvAddress"] = toUtf8(accountHvAddress);
  j["accountNameAssigned"] = accountNameAssigned;
  j["accountNameOfferAt"] = optionalDateJson(accountNameOfferAt);
  j["accountNameOfferCount"] = accountNameOfferCount;
  j["accountPasswordState"] = toUtf8(toName(accountPasswordState));
  j["accountPasswordOfferAt"] = optionalDateJson(accountPasswordOfferAt);
  j["accountPasswordOfferCount"] = accountPasswordOfferCount;
  j["homeActiveTab"] = toUtf8(toName(homeActiveTab));
  Json tabs = Json::array();
  for (HomeTabId tab : homeTabsOrder) tabs.push_back(toUtf8(toName(tab)));
  j["homeTabsOrder"] = std::move(tabs);
  j["homeProfileTabEnabled"] = homeProfileTabEnabled;
  j["homeDefaultsVersion"] = homeDefaultsVersion;
  j["chatsListFilter"] = toUtf8(chatsListFilter);
  j["contactsViewMode"] = toUtf8(contactsViewMode);
  j["lastSync"] = optionalDateJson(lastSync);
  j["isLoggedIn"] = isLoggedIn;
  j["pushSubscribed"] = pushSubscribed;
  j["favoriteContactOrder"] = texts(favoriteContactOrder);
  j["accountIsTester"] = accountIsTester;
  j["accountRoles"] = texts(accountRoles);
  j["localAuthEnabled"] = localAuthEnabled;
  j["signalRUrl"] = toUtf8(signalRUrl);
  j["socketIoHost"] = toUtf8(socketIoHost);
  j["socketIoPort"] = socketIoPort;
  j["socketIoPath"] = toUtf8(socketIoPath);
  j["socketIoNamespace"] = toUtf8(socketIoNamespace);
  Json excluded = Json::object();
  for (auto it = groupCallExcludedMembers.cbegin(); it != groupCallExcludedMembers.cend(); ++it) {
    excluded[toUtf8(it.key())] = texts(it.value().values());
  }
  j["groupCallExcludedMembers"] = std::move(excluded);
  j["recentForwardChatIds"] = texts(recentForwardChatIds);
  j["chatPasteBarEnabled"] = chatPasteBarEnabled;
  j["chatAutoCapitalizeEnabled"] = chatAutoCapitalizeEnabled;
  j["chatDoubleSpacePeriodEnabled"] = chatDoubleSpacePeriodEnabled;
  j["spellAutocorrectEnabled"] = spellAutocorrectEnabled;
  j["spellCustomWords"] = texts(spellCustomWords);
  j["uploadProgressShowBytes"] = uploadProgressShowBytes;
  j["printHeaderFooter"] = printHeaderFooter;
  j["appBarLoadingIndicator"] = appBarLoadingIndicator;
  j["balanceHidden"] = balanceHidden;
  j["unreadFilterMode"] = toUtf8(unreadFilterMode);
  j["chatListItemMode"] = chatListItemMode ? Json(toUtf8(*chatListItemMode)) : Json(nullptr);
  j["useCustomChatTextScale"] = useCustomChatTextScale;
  j["chatTextScale"] = chatTextScale;
  j["emojiSuggestMode"] = toUtf8(emojiSuggestMode);
  return j;
}

bool AppData::accountPasswordOfferDue(const DateTime& now) const {
  return offerDue(accountPasswordOfferAt, now, isLoggedIn, accountPasswordState == AccountPasswordState::notSet, 0,
                  std::nullopt);
}

bool AppData::accountNameOfferDue(const DateTime& now) const {
  return offerDue(accountNameOfferAt, now, isLoggedIn, !accountNameAssigned, accountNameOfferCount, 3);
}

Json encodeDrafts(const QMap<QString, ChatDraft>& drafts) {
  Json j = Json::object();
  for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) j[toUtf8(it.key())] = it->toJson();
  return j;
}

QMap<QString, ChatDraft> decodeDrafts(const Json& value) {
  QMap<QString, ChatDraft> drafts;
  if (!value.is_object()) return drafts;
  for (const auto& [key, entry] : value.items()) {
    if (entry.is_string()) {
      if (!entry.get_ref<const std::string&>().empty()) {
        drafts.insert(toQString(key), ChatDraft::fromLegacyText(toQString(entry.get_ref<const std::string&>())));
      }
    } else if (entry.is_object()) {
      ChatDraft draft = ChatDraft::fromJson(entry);
      if (draft.isNotEmpty()) drafts.insert(toQString(key), std::move(draft));
    }
  }
  return drafts;
}

}  // namespace app
