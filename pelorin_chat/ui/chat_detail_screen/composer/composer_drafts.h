#pragma once
// The chat screen's side of the per-chat drafts: the composer's content as a
// ChatDraft, saved 500 ms after the last text change and once more at
// tear-down (never while a message is being edited), and a stored draft
// turned back into composer targets when the chat opens. A chat in secret
// mode keeps its draft's text and mentions in memory for the running
// session only; the saved draft carries no text.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"
#include "models/chat_draft.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {
class AppController;
}

namespace app::composer {

inline constexpr std::chrono::milliseconds kDraftSaveDelay{500};

// The composer's text and mentions with the draft parts of the screen's targets
// (a share and the edited message never go into a draft).
ChatDraft buildComposerDraft(const QString& text, const QList<ChatDraftMention>& mentions, const ChatScreenFields& f);

// What a stored draft gives back; a part that is gone stays none.
struct RestoredDraftParts {
  std::optional<QString> attachFile;
  bool attachFileMissing = false;  // the draft named a file that no longer exists
  std::optional<QString> shareContact;
  std::optional<ChatMessage> replyTo;
  std::optional<app::ForwardSource> forward;
  std::optional<ChatDraftLocation> location;
};

struct DraftLookups {
  std::function<bool(const QString& path)> fileExists;
  std::function<bool(const QString& contactId)> hasContact;
  std::function<std::optional<ChatMessage>(const QString& chatId, const QString& messageId)> cachedMessage;
};
RestoredDraftParts restoreDraftParts(const ChatDraft& draft, const QString& chatId, const DraftLookups& lookups);

// Draft texts of secret-mode chats for this run of the program; never written anywhere.
class SecretDraftTexts {
 public:
  struct Entry {
    QString text;
    QList<ChatDraftMention> mentions;
  };
  static void put(const QString& chatId, const QString& text, const QList<ChatDraftMention>& mentions);
  static std::optional<Entry> get(const QString& chatId);
  static void remove(const QString& chatId);
  static void clearAll();
};

// Whether the chat is in secret mode now.
bool chatInSecretMode(const AppController& app, const QString& chatId);

// The save timer and the save. The built draft comes from `build`; saving
// goes to AppController.setDraft (at tear-down in a later task, with the
// controller, the chat id and the draft captured first).
class ComposerDraftSaver {
 public:
  ComposerDraftSaver(Clock& clock, AppController& app, const ChatScreenFields& fields, std::function<ChatDraft()> build);
  // A text change: the save runs 500 ms after the last one (none while editing).
  void schedule();
  void flush(bool inDispose);
  void cancel() { _timer.cancel(); }
  bool pending() const { return _timer.active(); }

 private:
  ScopedTimer _timer;
  AppController& _app;
  const ChatScreenFields& _fields;
  std::function<ChatDraft()> _build;
};

}  // namespace app::composer
