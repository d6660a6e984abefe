#include "ui/chat_detail_screen/composer/composer_store.h"

#include "app_log_kit/app_log.h"
#include "state/app_controller/app_controller.h"

namespace app::composer {

namespace {
QString notAvailable(const QString& what) { return what + QStringLiteral(" cannot be sent from this build yet"); }
}  // namespace

QCoro::Task<SendError> AppControllerComposerStore::sendMessage(QString chatId, QString text,
                                                               std::optional<QString> replyToMessageId) {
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

QCoro::Task<SendError> AppControllerComposerStore::sendChatLocation(QString, QString, QString, double, double,
                                                                    double) {
  co_return notAvailable(QStringLiteral("Locations"));
}

QCoro::Task<SendError> AppControllerComposerStore::sendChatFile(QString, QString, std::optional<QString>) {
  co_return notAvailable(QStringLiteral("Files"));
}

QCoro::Task<SendError> AppControllerComposerStore::forwardChatMessage(QString, ChatMessage, QString, QString,
                                                                      std::optional<QString>) {
  co_return notAvailable(QStringLiteral("Forwarded messages"));
}

QCoro::Task<SendError> AppControllerComposerStore::sendHvArmoredMessage(QString, QString, QString) {
  co_return notAvailable(QStringLiteral("Secret-mode messages"));
}

QCoro::Task<> AppControllerComposerStore::markChatsForwardedTo(QStringList chatIds) {
  appLog(LogLabel::app, QStringLiteral("composer: recent forward targets not recorded"), chatIds.join(','));
  co_return;
}

QCoro::Task<> AppControllerComposerStore::clearDraft(QString chatId) {
  QCoro::Task<> clearing = _app.clearDraft(chatId);
  co_await std::move(clearing);
}

std::optional<ChatMessage> AppControllerComposerStore::findMessage(const QString& chatId,
                                                                  const QString& messageId) const {
  const MessageList& list = _app.data().messages.chat(chatId);
  const auto at = list.indexOfId(messageId);
  if (!at) return std::nullopt;
  return list.at(*at);
}

}  // namespace app::composer
