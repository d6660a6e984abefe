#pragma once
// The immutable snapshot of the application state: the saved document and
// the run's flags and typing users. Every change builds a new snapshot with
// copyWith; the fields it does not change stay shared with the old one.

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "models/app_data.h"

namespace app {

// Chat id -> ids of the users typing there. A present key has a non-empty set.
using TypingByChat = QHash<QString, QSet<QString>>;

struct AppStateChanges;

class AppState {
 public:
  // The empty document, the three flags false, no one typing.
  static AppState initial();

  const AppData& data() const { return *_data; }
  bool authBootstrapped() const { return _authBootstrapped; }
  bool appUnlocked() const { return _appUnlocked; }
  bool pinConfigured() const { return _pinConfigured; }
  const TypingByChat& typingByChat() const { return _typingByChat; }
  const TypingByChat& longTypingByChat() const { return _longTypingByChat; }

  using Changes = AppStateChanges;
  // An omitted change keeps the current value.
  AppState copyWith(const Changes& changes) const;
  // The same snapshot with the document replaced (moved in, not copied).
  AppState withData(AppData data) const;
  // The document to build the next one from. When this snapshot is the only
  // holder of its document, the document is moved out (its lists then change
  // in place, not by copy) and this snapshot must be replaced before anything
  // reads its data again; otherwise a copy.
  AppData dataForChange();
  // The document itself when this snapshot is its only holder (no one else
  // can see it change), else null. A change made through it is published by
  // publishing this snapshot again.
  AppData* soleData();

  // Someone types in the chat, by a short or a long typing event.
  bool isAnyoneTypingIn(const QString& chatId) const;
  // The users typing in the chat by either kind of event.
  QSet<QString> typingUserIdsIn(const QString& chatId) const;
  // The chats that have an entry in either map.
  QSet<QString> chatIdsWithAnyTyping() const;

 private:
  AppState() = default;
  std::shared_ptr<const AppData> _data;
  bool _authBootstrapped = false;
  bool _appUnlocked = false;
  bool _pinConfigured = false;
  TypingByChat _typingByChat;
  TypingByChat _longTypingByChat;
};

struct AppStateChanges {
  std::optional<AppData> data;
  std::optional<bool> authBootstrapped;
  std::optional<bool> appUnlocked;
  std::optional<bool> pinConfigured;
  std::optional<TypingByChat> typingByChat;
  std::optional<TypingByChat> longTypingByChat;
};

}  // namespace app
