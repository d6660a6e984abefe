/*
 * Builds every new snapshot by copying the current one, which shares the document through its
 * pointer, and then replacing what changed. A new document goes into its own allocation, so
 * holders of an older snapshot go on seeing theirs. Only dataForChange and soleData avoid a copy
 * or give write access, and only while the use count is one.
 */
#include "state/app_state.h"

namespace app {

AppState AppState::initial() {
  AppState state;
  state._data = std::make_shared<AppData>(AppData::empty());
  return state;
}

AppState AppState::copyWith(const Changes& c) const {
  AppState next = *this;
  if (c.data) next._data = std::make_shared<AppData>(*c.data);
  if (c.authBootstrapped) next._authBootstrapped = *c.authBootstrapped;
  if (c.appUnlocked) next._appUnlocked = *c.appUnlocked;
  if (c.pinConfigured) next._pinConfigured = *c.pinConfigured;
  if (c.typingByChat) next._typingByChat = *c.typingByChat;
  if (c.longTypingByChat) next._longTypingByChat = *c.longTypingByChat;
  return next;
}

AppState AppState::withData(AppData data) const {
  AppState next = *this;
  next._data = std::make_shared<AppData>(std::move(data));
  return next;
}

AppData AppState::dataForChange() {
  // The documents are made non-const (make_shared<AppData>) so that the one
  // held by nobody else can be taken.
  if (_data.use_count() == 1) return std::move(const_cast<AppData&>(*_data));
  return *_data;
}

AppData* AppState::soleData() { return _data.use_count() == 1 ? const_cast<AppData*>(_data.get()) : nullptr; }

bool AppState::isAnyoneTypingIn(const QString& chatId) const {
  if (!_typingByChat.value(chatId).isEmpty()) return true;
  return !_longTypingByChat.value(chatId).isEmpty();
}

QSet<QString> AppState::typingUserIdsIn(const QString& chatId) const {
  QSet<QString> ids = _typingByChat.value(chatId);
  ids.unite(_longTypingByChat.value(chatId));
  return ids;
}

// Collects the keys without looking at their sets, so it relies on no key being kept with an empty
// set: such a chat would be listed here although isAnyoneTypingIn answers false.
QSet<QString> AppState::chatIdsWithAnyTyping() const {
  QSet<QString> ids;
  for (auto it = _typingByChat.cbegin(); it != _typingByChat.cend(); ++it) ids.insert(it.key());
  for (auto it = _longTypingByChat.cbegin(); it != _longTypingByChat.cend(); ++it) ids.insert(it.key());
  return ids;
}

}  // namespace app
