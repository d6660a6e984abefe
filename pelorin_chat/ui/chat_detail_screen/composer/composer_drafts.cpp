/*
 * Turns the composer's content into a draft, turns a stored draft back into composer targets, and
 * decides when and how a draft is saved. ComposerDraftSaver delays saves with a timer, and flush()
 * builds the draft only when it runs. For a chat in secret mode, flush() first moves text and
 * mentions into a process-wide map.
 */
#include "ui/chat_detail_screen/composer/composer_drafts.h"

#include <QHash>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/composer/composer_banner_model.h"

namespace app::composer {

ChatDraft buildComposerDraft(const QString& text, const QList<ChatDraftMention>& mentions, const ChatScreenFields& f) {
  ChatDraft d{.text = text, .mentions = mentions};
  if (f._attachFile) {
    d.attachFilePath = *f._attachFile;
    d.attachFileMimeType = mimeTypeForPath(*f._attachFile);
  }
  d.location = f._attachLocation;
  d.shareContactId = f._shareContact;
  if (f._replyTo) d.replyMessageId = (*f._replyTo)->id;
  if (f._forwardSource && !f._forwardSource->messages.isEmpty()) {
    ChatDraftForward forward;
    for (const ChatMessage& m : f._forwardSource->messages) forward.sourceMessageIds << m->id;
    // Taken from the first message, so all messages of one forward are expected to come from the
    // same chat.
    forward.sourceChatId = f._forwardSource->messages.first()->chatId;
    // An empty recipient list is stored as none, so the two cannot be told apart after a restore.
    if (f._forwardSource->recipientChatIds && !f._forwardSource->recipientChatIds->isEmpty()) {
      forward.recipientChatIds = *f._forwardSource->recipientChatIds;
    }
    d.forward = forward;
  }
  return d;
}

RestoredDraftParts restoreDraftParts(const ChatDraft& draft, const QString& chatId, const DraftLookups& lookups) {
  RestoredDraftParts parts;
  if (draft.attachFilePath && !draft.attachFilePath->isEmpty()) {
    if (lookups.fileExists(*draft.attachFilePath)) {
      parts.attachFile = draft.attachFilePath;
    } else {
      // Only the file reports its loss; a contact or message that is not found is just left out.
      parts.attachFileMissing = true;
    }
  }
  if (draft.shareContactId && !draft.shareContactId->isEmpty() && lookups.hasContact(*draft.shareContactId)) {
    parts.shareContact = draft.shareContactId;
  }
  if (draft.replyMessageId && !draft.replyMessageId->isEmpty()) {
    parts.replyTo = lookups.cachedMessage(chatId, *draft.replyMessageId);
  }
  if (draft.forward && !draft.forward->sourceMessageIds.isEmpty()) {
    app::ForwardSource forward{.sourceChatId = draft.forward->sourceChatId};
    for (const QString& id : draft.forward->sourceMessageIds) {
      // Messages are looked up in the source chat, not the open one. Those not found are skipped
      // and the rest keep their order: three ids with one not found give a forward of two, and
      // with none found there is no forward.
      if (std::optional<ChatMessage> m = lookups.cachedMessage(draft.forward->sourceChatId, id)) forward.messages << *m;
    }
    if (!forward.messages.isEmpty()) {
      if (draft.forward->recipientChatIds) forward.recipientChatIds = *draft.forward->recipientChatIds;
      parts.forward = forward;
    }
  }
  parts.location = draft.location;
  return parts;
}

namespace {
QHash<QString, SecretDraftTexts::Entry>& secretTexts() {
  // Created on first use and shared by all chats until the program ends.
  static QHash<QString, SecretDraftTexts::Entry> texts;
  return texts;
}
}  // namespace

void SecretDraftTexts::put(const QString& chatId, const QString& text, const QList<ChatDraftMention>& mentions) {
  // An empty text drops the whole entry, mentions included, so get() then returns none.
  if (text.isEmpty()) {
    secretTexts().remove(chatId);
    return;
  }
  secretTexts().insert(chatId, Entry{text, mentions});
}

std::optional<SecretDraftTexts::Entry> SecretDraftTexts::get(const QString& chatId) {
  const auto at = secretTexts().constFind(chatId);
  if (at == secretTexts().cend()) return std::nullopt;
  return *at;
}

void SecretDraftTexts::remove(const QString& chatId) { secretTexts().remove(chatId); }
void SecretDraftTexts::clearAll() { secretTexts().clear(); }

bool chatInSecretMode(const AppController& app, const QString& chatId) {
  return app.data().hvEncryptedChatIds.contains(chatId);
}

ComposerDraftSaver::ComposerDraftSaver(Clock& clock, AppController& app, const ChatScreenFields& fields,
                                       std::function<ChatDraft()> build)
    : _timer(clock), _app(app), _fields(fields), _build(std::move(build)) {}

void ComposerDraftSaver::schedule() {
  // A timer started before the edit is not stopped here; flush() checks again when it fires.
  if (_fields._editingMessageId) return;
  _timer.start(kDraftSaveDelay, [this] { flush(false); });
}

void ComposerDraftSaver::flush(bool inDispose) {
  // A direct flush replaces the pending one, so the same content is not saved a second time by the
  // timer.
  _timer.cancel();
  // While a message is edited the composer holds that message, not a draft.
  if (_fields._editingMessageId) return;
  ChatDraft draft = _build();
  const QString chatId = _fields.chatId;
  if (chatInSecretMode(_app, chatId)) {
    // Must come before the clearing below, which would otherwise leave nothing to keep. The other
    // draft parts, such as the attachment path, still go to setDraft().
    SecretDraftTexts::put(chatId, draft.text, draft.mentions);
    draft.text.clear();
    draft.mentions.clear();
  }
  if (!inDispose) {
    fireAndForget(_app.setDraft(chatId, std::move(draft)), QStringLiteral("ChatDetail/setDraft"));
    return;
  }
  // The screen is going: the save runs after it, on what was captured here.
  QPointer<AppController> app(&_app);
  // The lambda captures no `this`, as the saver may be destroyed before the queued call runs. The
  // QPointer turns null if the controller goes first.
  QMetaObject::invokeMethod(
      &_app,
      [app, chatId, draft] {
        if (app) fireAndForget(app->setDraft(chatId, draft), QStringLiteral("ChatDetail/setDraft"));
      },
      Qt::QueuedConnection);
}

}  // namespace app::composer
