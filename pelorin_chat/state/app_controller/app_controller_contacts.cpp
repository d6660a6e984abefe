// AppController: the app contacts, favourites, call history entries and
// group-call exclusions.

#include <algorithm>

#include "app_log_kit/app_log.h"
#include "data/app_repository/app_repository.h"
#include "data/message_mapping/chat_message_from_api.h"
#include "errors/api_error.h"
#include "models/name_and_value_meta_lookup.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Sort key for names. QString's less-than compares character codes and not by locale, so accented
// letters come after "z".
QString lowerName(const PelorinContact& c) { return c.name.toLower(); }

// The favourites in display order: first those of the stored order, then the
// others by name.
QList<PelorinContact> sortedFavorites(const AppData& d) {
  QList<PelorinContact> favourites;
  for (const PelorinContact& c : d.pelorinContacts) {
    if (c.isFavorite) favourites.append(c);
  }
  QList<PelorinContact> ordered;
  QSet<QString> placed;
  for (const QString& id : d.favoriteContactOrder) {
    for (const PelorinContact& c : favourites) {
      // An id that occurs twice in the stored order is placed once, and an id that is no longer a
      // favourite matches nothing. With favourites A, B, C and the stored order B, X, B the result
      // is B, A, C.
      if (c.id == id && !placed.contains(id)) {
        ordered.append(c);
        placed.insert(id);
        break;
      }
    }
  }
  QList<PelorinContact> rest;
  for (const PelorinContact& c : favourites) {
    if (!placed.contains(c.id)) rest.append(c);
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [](const PelorinContact& a, const PelorinContact& b) { return lowerName(a) < lowerName(b); });
  ordered.append(rest);
  return ordered;
}

}  // namespace

// Shared path of the contact calls: wait for the reply, turn its code into an error text, then
// reload all contacts so that the local list comes from the server. The caller gets the error of
// the change itself. Since a failed reload returns success too, callers must not assume that the
// local contacts are fresh.
template <typename Reply>
QCoro::Task<ErrorText> AppController::contactChange(QCoro::Task<Reply> call) {
  const SignInFence self = signInFence();
  try {
    const Reply reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    QCoro::Task<ErrorText> checking = errorTextUnlessOk(reply.result);
    const ErrorText error = co_await std::move(checking);
    if (error || !self) co_return error;
    // The reload's own failure is not reported.
    QCoro::Task<ErrorText> reloading = loadPelorinContacts();
    co_await std::move(reloading);
    co_return std::nullopt;
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

// Converts a contact record without touching the state. A missing or blank name is replaced by the
// id, so the contact has something to show; any other name is kept untrimmed.
PelorinContact AppController::pelorinFromContactInfo(const vcapp::ContactInfo& info) {
  PelorinContact c;
  c.id = info.id.value_or(QString());
  const QString name = info.name.value_or(QString());
  c.name = name.trimmed().isEmpty() ? c.id : name;
  c.avatarUrl = info.avatar.value_or(QString());
  c.created = dateTimeFromApi(info.created);
  c.updated = dateTimeFromApi(info.updated);
  c.isFavorite = info.isFavorite;
  c.hasApp = info.hasApp;
  c.hasMeInContacts = info.hasMeInContacts;
  c.hvAddress = name_and_value_meta_lookup::hvAddress(info.meta);
  return c;
}

// Works out the icons anew from the contacts now in the state, so new contacts have to be
// published before the call. The changed pointer must not be null; it tells the caller whether
// there is anything to publish.
QList<Chat> AppController::recomputeChatIcons(const QList<Chat>& chats, bool* changed) const {
  QList<Chat> result = chats;
  *changed = false;
  for (qsizetype i = 0; i < result.size(); ++i) {
    const Chat& chat = result.at(i);
    const QString icon = oneToOneChatIconUrl(chat->participantIds, chat->iconUrl, chat->type);
    if (icon != chat->iconUrl) {
      result[i] = chat.copyWith({.iconUrl = icon});
      *changed = true;
    }
  }
  return *changed ? result : chats;
}

// Fetches the contacts and hands them to syncPelorinContactsFromList. On an error code the present
// contacts stay. A successful reply without a list is taken as an empty one and clears them.
QCoro::Task<ErrorText> AppController::loadPelorinContacts() {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetContactListResponse> call = _deps.api->getContactList();
    const vcapp::GetContactListResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    QCoro::Task<ErrorText> checking = errorTextUnlessOk(reply.result);
    const ErrorText error = co_await std::move(checking);
    if (error || !self) co_return error;
    QCoro::Task<> syncing = syncPelorinContactsFromList(reply.list.value_or(QList<vcapp::ContactInfo>()));
    co_await std::move(syncing);
    if (!self) co_return std::nullopt;
    QCoro::Task<> saving = saveData(_state.data());
    co_await std::move(saving);
    co_return std::nullopt;
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

// Replaces the contacts, derives the order of the favourites from their positions and brings the
// chat icons in line. It publishes twice at most: first the contacts, then the chats if an icon
// changed.
QCoro::Task<> AppController::syncPelorinContactsFromList(QList<vcapp::ContactInfo> list) {
  QList<PelorinContact> contacts;
  contacts.reserve(list.size());
  for (const vcapp::ContactInfo& info : list) contacts.append(pelorinFromContactInfo(info));
  // Holds pointers into list, which therefore must not change until the order has been built. No
  // await lies in between.
  QList<const vcapp::ContactInfo*> favourites;
  for (const vcapp::ContactInfo& info : list) {
    if (info.isFavorite) favourites.append(&info);
  }
  std::stable_sort(favourites.begin(), favourites.end(), [](const vcapp::ContactInfo* a, const vcapp::ContactInfo* b) {
    // The position decides, and equal positions go by name regardless of case: Zoe at 1, bob at 2
    // and Anna at 2 give Zoe, Anna, bob.
    if (a->position != b->position) return a->position < b->position;
    return a->name.value_or(QString()).toLower() < b->name.value_or(QString()).toLower();
  });
  QList<QString> order;
  for (const vcapp::ContactInfo* info : favourites) {
    const QString id = info->id.value_or(QString());
    if (!id.isEmpty()) order.append(id);
  }
  AppData d = _state.data();
  d.pelorinContacts = contacts;
  d.favoriteContactOrder = order;
  // Must come before recomputeChatIcons, which looks up the avatars in the published state and
  // would otherwise see the old contacts.
  publishData(d);
  bool changed = false;
  QList<Chat> chats = recomputeChatIcons(_state.data().chats, &changed);
  if (changed) {
    AppData withIcons = _state.data();
    withIcons.chats = chats;
    publishData(withIcons);
  }
  QCoro::Task<> saving = saveData(_state.data());
  co_await std::move(saving);
}

QCoro::Task<ErrorText> AppController::deletePelorinContact(QString userId) {
  QCoro::Task<ErrorText> changing = contactChange(_deps.api->deleteContact(userId));
  const ErrorText error = co_await std::move(changing);
  co_return error;
}

// Deletes the contacts one after another on the server. It walks a snapshot, because the list in
// the state may be replaced during an await. A call that throws is logged and skipped so that the
// rest still get their turn; the run stops when the fence no longer holds.
QCoro::Task<> AppController::deleteAllPelorinContacts() {
  const SignInFence self = signInFence();
  const QList<PelorinContact> snapshot = _state.data().pelorinContacts;
  for (const PelorinContact& c : snapshot) {
    try {
      QCoro::Task<vcapp::DeleteContactResponse> call = _deps.api->deleteContact(c.id);
      co_await std::move(call);
    } catch (...) {
      console(QStringLiteral("[AppController] deleteAllPelorinContacts: skip %1: %2")
                  .arg(c.id, errorTextForm(std::current_exception())));
    }
    if (!self) co_return;
  }
}

// Sets the title of the one-to-one chats in which this user takes part. Groups keep their own
// names. If no title differs, nothing is committed.
QCoro::Task<> AppController::updatePeerNameInOneToOneChats(QString userId, QString name) {
  const AppData& cur = _state.data();
  if (!cur.isLoggedIn || userId.isEmpty()) co_return;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) co_return;
  const QString own = cur.accountQrId.trimmed();
  // The own id is a participant of one-to-one chats as well, so letting it through would give all
  // of them the same title.
  if (!own.isEmpty() && userId == own) co_return;
  QList<Chat> chats = cur.chats;
  bool changed = false;
  for (qsizetype i = 0; i < chats.size(); ++i) {
    const Chat& chat = chats.at(i);
    if ((chat->type == ChatType::personal || chat->type == ChatType::p2P) && chat->participantIds.contains(userId) &&
        chat->title != trimmed) {
      chats[i] = chat.copyWith({.title = trimmed});
      changed = true;
    }
  }
  if (!changed) co_return;
  // The reference cur may still be used here because there has been no await since it was taken.
  AppData d = cur;
  d.chats = chats;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

// Renames on the server, then retitles the chats, then passes the name on through
// pushHvPeerNameFor. Each step needs the one before: an error from the server, or an exception
// while the titles are written, returns early and the last step does not run.
QCoro::Task<ErrorText> AppController::renamePelorinContact(QString userId, QString name) {
  const SignInFence self = signInFence();
  QCoro::Task<ErrorText> changing = contactChange(_deps.api->renameContact(userId, name));
  const ErrorText error = co_await std::move(changing);
  if (error || !self) co_return error;
  try {
    QCoro::Task<> renaming = updatePeerNameInOneToOneChats(userId, name);
    co_await std::move(renaming);
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
  pushHvPeerNameFor(userId, name);
  co_return std::nullopt;
}

QCoro::Task<ErrorText> AppController::starPelorinContact(QString userId) {
  const SignInFence self = signInFence();
  QCoro::Task<ErrorText> changing = contactChange(_deps.api->starContact(userId));
  const ErrorText error = co_await std::move(changing);
  if (error || !self) co_return error;
  AppData d = _state.data();
  // The reload inside contactChange may already have put the id into the order, at the place the
  // server gave it. It is appended only if it is missing, which keeps that place and avoids a
  // duplicate.
  if (!d.favoriteContactOrder.contains(userId)) d.favoriteContactOrder.append(userId);
  QCoro::Task<ErrorText> writing = commitOrErrorText(std::move(d));
  const ErrorText saveError = co_await std::move(writing);
  co_return saveError;
}

QCoro::Task<ErrorText> AppController::unstarPelorinContact(QString userId) {
  const SignInFence self = signInFence();
  QCoro::Task<ErrorText> changing = contactChange(_deps.api->unstarContact(userId));
  const ErrorText error = co_await std::move(changing);
  if (error || !self) co_return error;
  AppData d = _state.data();
  // Also takes the id out when the reload inside contactChange failed and the old order is still
  // in place.
  d.favoriteContactOrder.removeAll(userId);
  QCoro::Task<ErrorText> writing = commitOrErrorText(std::move(d));
  const ErrorText saveError = co_await std::move(writing);
  co_return saveError;
}

// Favourites in their display order, then everyone else by name. The second group is chosen by id,
// so a contact already shown among the favourites does not appear again.
QList<PelorinContact> AppController::contactsForPanel() const {
  const AppData& d = _state.data();
  QList<PelorinContact> result = sortedFavorites(d);
  QSet<QString> shown;
  for (const PelorinContact& c : result) shown.insert(c.id);
  QList<PelorinContact> others;
  for (const PelorinContact& c : d.pelorinContacts) {
    if (!shown.contains(c.id)) others.append(c);
  }
  std::stable_sort(others.begin(), others.end(),
                   [](const PelorinContact& a, const PelorinContact& b) { return lowerName(a) < lowerName(b); });
  result.append(others);
  return result;
}

// Moves a favourite within the displayed order, commits the new order and then tells the server. A
// failed call is only logged, and the local order stays. The indexes refer to the list built by
// sortedFavorites, and an index out of range does nothing.
QCoro::Task<> AppController::reorderFavoriteContacts(int from, int to) {
  QList<PelorinContact> list = sortedFavorites(_state.data());
  const int length = int(list.size());
  // The target is a gap between entries, so it may equal the length, meaning the end, while the
  // source must be an existing entry.
  if (from < 0 || from >= length || to < 0 || to > length) co_return;
  const SignInFence self = signInFence();
  const PelorinContact moved = list.takeAt(from);
  // Taking the entry out shifts everything behind it by one. Moving index 0 to gap 3 in A, B, C, D
  // leaves B, C, D and inserts at 2, giving B, C, A, D. A move towards the front needs no
  // correction.
  list.insert(to > from ? to - 1 : to, moved);
  AppData d = _state.data();
  d.favoriteContactOrder.clear();
  QList<vcapp::ContactPosition> positions;
  // Writes out the complete order with positions 0, 1, 2 and so on, so favourites that were sorted
  // by name until now get a fixed place too.
  for (int i = 0; i < list.size(); ++i) {
    d.favoriteContactOrder.append(list.at(i).id);
    vcapp::ContactPosition p;
    p.id = list.at(i).id;
    p.value = i;
    positions.append(p);
  }
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
  if (!self) co_return;
  try {
    QCoro::Task<vcapp::ReorderStarredContactsResponse> call = _deps.api->reorderStarredContacts(positions);
    co_await std::move(call);
  } catch (...) {
    console(QStringLiteral("[AppController] reorderStarredContacts API: ") + errorTextForm(std::current_exception()));
  }
}

// Expects the new contact to be in the state already, since the icons are computed from there. The
// chats are updated before the eviction.
QCoro::Task<> AppController::propagateContactAvatarChange(QString newAvatar, QString oldAvatar, QString userId) {
  if (userId.isEmpty()) co_return;
  const SignInFence self = signInFence();
  const QString fresh = newAvatar.trimmed();
  const QString old = oldAvatar.trimmed();
  bool changed = false;
  QList<Chat> chats = recomputeChatIcons(_state.data().chats, &changed);
  if (changed) {
    AppData d = _state.data();
    d.chats = chats;
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    if (!self) co_return;
  }
  // The old address is evicted only if it differs from the new one. The new one is evicted below
  // in either case, so an unchanged address is evicted once and not twice.
  if (!old.isEmpty() && old != fresh) {
    QCoro::Task<> evicting = evict(old);
    co_await std::move(evicting);
    if (!self) co_return;
  }
  if (!fresh.isEmpty()) {
    QCoro::Task<> evicting = evict(fresh);
    co_await std::move(evicting);
  }
}

QCoro::Task<ErrorText> AppController::refreshPelorinContact(QString userId) {
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetContactResponse> call = _deps.api->getContact(userId);
    const vcapp::GetContactResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    QCoro::Task<ErrorText> checking = errorTextUnlessOk(reply.result);
    const ErrorText error = co_await std::move(checking);
    if (error || !self) co_return error;
    if (!reply.info) co_return std::nullopt;
    // The old avatar has to be read before the contact is replaced, because
    // propagateContactAvatarChange needs both addresses.
    QString oldAvatar;
    for (const PelorinContact& c : _state.data().pelorinContacts) {
      if (c.id == userId) {
        oldAvatar = c.avatarUrl;
        break;
      }
    }
    const PelorinContact fresh = pelorinFromContactInfo(*reply.info);
    AppData d = _state.data();
    bool replaced = false;
    for (PelorinContact& c : d.pelorinContacts) {
      if (c.id == userId) {
        c = fresh;
        replaced = true;
      }
    }
    // A contact not known so far is added at the end. The stored order of the favourites is not
    // touched here.
    if (!replaced) d.pelorinContacts.append(fresh);
    // Published before the avatar change is propagated, because the icons are looked up in the
    // published contacts.
    publishData(d);
    // Saved without waiting; its failure is not reported.
    startBackground(saveData(_state.data()), QStringLiteral("refreshPelorinContact save"));
    QCoro::Task<> propagating = propagateContactAvatarChange(fresh.avatarUrl, oldAvatar, userId);
    co_await std::move(propagating);
    co_return std::nullopt;
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

// Removes app and phone contacts with these ids, the call entries under their names and the
// one-to-one chats with them. If no contact of either kind matches, it stops early and leaves the
// chats alone too.
QCoro::Task<> AppController::removeContactsByIds(QSet<QString> ids) {
  if (ids.isEmpty()) co_return;
  const AppData& cur = _state.data();
  QList<PelorinContact> removedContacts;
  for (const PelorinContact& c : cur.pelorinContacts) {
    if (ids.contains(c.id)) removedContacts.append(c);
  }
  // Call entries are matched by contact name, so the names are gathered from both contact lists
  // before anything is removed.
  QSet<QString> names;
  bool removedPhone = false;
  for (const PhoneContact& c : cur.phoneContacts) {
    if (ids.contains(c.id)) {
      removedPhone = true;
      names.insert(c.name);
    }
  }
  if (removedContacts.isEmpty() && !removedPhone) co_return;
  for (const PelorinContact& c : removedContacts) names.insert(c.name);
  const SignInFence self = signInFence();
  AppData d = cur;
  d.pelorinContacts.removeIf([&](const PelorinContact& c) { return ids.contains(c.id); });
  d.phoneContacts.removeIf([&](const PhoneContact& c) { return ids.contains(c.id); });
  d.callLogs.removeIf([&](const CallLog& l) { return names.contains(l.contactName); });
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
  if (!self) co_return;
  // Only the one-to-one chats with a removed contact go: a group that bears
  // a removed contact's name is not that contact's chat.
  const QString own = _state.data().accountQrId.trimmed();
  QSet<QString> chatIds;
  for (const Chat& chat : _state.data().chats) {
    if (chat->type != ChatType::p2P && chat->type != ChatType::personal) continue;
    for (const QString& p : chat->participantIds) {
      // The own id is left out: if it were among the ids, every one-to-one chat that lists the
      // user would be removed.
      if (!p.isEmpty() && p != own && ids.contains(p)) {
        chatIds.insert(chat->id);
        break;
      }
    }
  }
  // An empty set is fine here, as removeChatsLocal returns at once.
  QCoro::Task<> removing = removeChatsLocal(chatIds);
  co_await std::move(removing);
}

// Records a call locally, newest entry first. The id is built from the clock with a "local-"
// prefix, and the entry keeps the contact's name but not its id.
QCoro::Task<> AppController::addOutgoingCallFromPelorin(PelorinContact contact) {
  CallLog log;
  log.id = QStringLiteral("local-%1").arg(_deps.clock->nowMicros());
  log.contactName = contact.name;
  log.at = DateTime::local(_deps.clock->nowMicros());
  log.isVideo = true;
  log.direction = CallDirection::outgoing;
  AppData d = _state.data();
  d.callLogs.prepend(log);
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

// Wraps id and name in a temporary contact to reuse the method above. That contact is not added to
// the contact list.
QCoro::Task<> AppController::addOutgoingCallByUserId(QString userId, QString name) {
  PelorinContact c;
  c.id = userId;
  c.name = name;
  c.created = DateTime::local(_deps.clock->nowMicros());
  c.updated = c.created;
  c.hasApp = true;
  QCoro::Task<> adding = addOutgoingCallFromPelorin(c);
  co_await std::move(adding);
}

// An unknown chat gives an empty set, the same answer as a chat without exclusions.
QSet<QString> AppController::groupCallExcludedFor(const QString& chatId) const {
  return _state.data().groupCallExcludedMembers.value(chatId);
}

// Stores who is left out of a chat's group calls. An empty set removes the entry instead of
// storing it, and an unchanged set returns before the commit, so repeated calls cause no needless
// writes. For example, {"", "X"} is cleaned to {"X"} and ends here if {"X"} is already stored.
QCoro::Task<> AppController::setGroupCallExcluded(QString chatId, QSet<QString> memberIds) {
  if (chatId.isEmpty()) co_return;
  QSet<QString> cleaned;
  for (const QString& id : memberIds) {
    if (!id.isEmpty()) cleaned.insert(id);
  }
  AppData d = _state.data();
  // The iterator serves only the comparisons before the change; remove and insert make it invalid.
  const auto stored = d.groupCallExcludedMembers.constFind(chatId);
  if (cleaned.isEmpty()) {
    if (stored == d.groupCallExcludedMembers.cend()) co_return;
    d.groupCallExcludedMembers.remove(chatId);
  } else {
    if (stored != d.groupCallExcludedMembers.cend() && *stored == cleaned) co_return;
    d.groupCallExcludedMembers.insert(chatId, cleaned);
  }
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

}  // namespace app
