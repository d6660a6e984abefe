/*
 * Passes each store operation on to AppController and hands back its error text, where none means
 * success. The send calls are thin, but the location call reorders its arguments and the
 * secret-text call checks its input before anything goes out. Nothing is caught here, so an
 * exception from the controller reaches whoever awaits the task. The message lookup is the one
 * operation that does not suspend.
 */
#include "ui/chat_detail_screen/composer/composer_store.h"

#include "domain/hv/hv_helpers.h"
#include "state/app_controller/app_controller.h"

namespace app::composer {

QCoro::Task<SendError> AppControllerComposerStore::sendMessage(QString chatId, QString text,
                                                               std::optional<QString> replyToMessageId) {
  // The strings are taken by value, so they live in this coroutine's frame until the awaited task
  // ends, whatever happens to the caller's copies.
  QCoro::Task<ErrorText> sending = _app.sendMessage(chatId, text, replyToMessageId);
  co_return co_await std::move(sending);
}

QCoro::Task<SendError> AppControllerComposerStore::updateMessage(QString chatId, QString messageId, QString text,
                                                                 bool allowEmpty) {
  QCoro::Task<ErrorText> updating = _app.updateMessage(chatId, messageId, text, allowEmpty);
  co_return co_await std::move(updating);
}

QCoro::Task<SendError> AppControllerComposerStore::sendChatContact(QString chatId, QString contactName, QString text,
                                                                   QString contactId) {
  QCoro::Task<ErrorText> sending = _app.sendChatContact(chatId, contactName, text, contactId);
  co_return co_await std::move(sending);
}

QCoro::Task<SendError> AppControllerComposerStore::sendChatLocation(QString chatId, QString placeName, QString text,
                                                                    double accuracy, double latitude,
                                                                    double longitude) {
  std::optional<QString> place;
  // An empty name becomes no place at all, so the controller never receives an empty place name.
  if (!placeName.isEmpty()) place = placeName;
  // The order changes here: this interface takes accuracy before the coordinates, the controller
  // after them. All three are doubles, so a mix-up would still compile.
  QCoro::Task<ErrorText> sending = _app.sendChatLocation(chatId, place, text, latitude, longitude, accuracy);
  co_return co_await std::move(sending);
}

QCoro::Task<SendError> AppControllerComposerStore::sendChatFile(QString chatId, QString path,
                                                                std::optional<QString> caption) {
  QCoro::Task<ErrorText> sending = _app.sendChatFile(chatId, path, caption);
  co_return co_await std::move(sending);
}

QCoro::Task<SendError> AppControllerComposerStore::forwardChatMessage(QString sourceChatId, ChatMessage message,
                                                                      QString messageId, QString recipientChatId,
                                                                      std::optional<QString> text) {
  // The message is moved away, but messageId is a separate parameter and stays valid.
  QCoro::Task<ErrorText> sending =
      _app.forwardChatMessage(sourceChatId, std::move(message), messageId, recipientChatId, text);
  co_return co_await std::move(sending);
}

// The plaintext parameter is left unnamed and goes nowhere. The address is only tested for being
// non-blank and is not passed on either.
QCoro::Task<SendError> AppControllerComposerStore::sendHvArmoredMessage(QString chatId, QString armored, QString,
                                                                        QString address) {
  // Only an armoured text goes, and only into the screen's chat.
  if (chatId.isEmpty() || address.trimmed().isEmpty() || !armored.trimmed().startsWith(QLatin1String(kHvArmorHeader))) {
    // This returns before the controller is called, so a refusal means nothing was sent.
    co_return QStringLiteral("The encrypted message could not be sent.");
  }
  // The header test above ran on the trimmed text, so the trimmed text is also what is sent. No
  // reply id goes with it.
  QCoro::Task<ErrorText> sending = _app.sendMessage(chatId, armored.trimmed());
  co_return co_await std::move(sending);
}

QCoro::Task<> AppControllerComposerStore::markChatsForwardedTo(QStringList chatIds) {
  QCoro::Task<> marking = _app.markChatsForwardedTo(chatIds);
  co_await std::move(marking);
}

QCoro::Task<> AppControllerComposerStore::clearDraft(QString chatId) {
  QCoro::Task<> clearing = _app.clearDraft(chatId);
  co_await std::move(clearing);
}

std::optional<ChatMessage> AppControllerComposerStore::findMessage(const QString& chatId,
                                                                  const QString& messageId) const {
  const MessageList& list = _app.data().messages.chat(chatId);
  const auto at = list.indexOfId(messageId);
  // This tests whether a position was found, not its value, so a message at index 0 counts as
  // found.
  if (!at) return std::nullopt;
  return list.at(*at);
}

}  // namespace app::composer
