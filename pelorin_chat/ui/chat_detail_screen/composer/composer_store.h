#pragma once
// The store operations that sending calls: AppController's, behind a small
// interface so that the composer's tests can record what a send asked for.
// Each gives an error text, or none on success; a thrown error is turned
// into its text by the caller.

#include <QString>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

#include "models/chat_message.h"

namespace app {
class AppController;
}

namespace app::composer {

using SendError = std::optional<QString>;

class ComposerStore {
 public:
  virtual ~ComposerStore() = default;
  virtual QCoro::Task<SendError> sendMessage(QString chatId, QString text, std::optional<QString> replyToMessageId) = 0;
  virtual QCoro::Task<SendError> updateMessage(QString chatId, QString messageId, QString text, bool allowEmpty) = 0;
  virtual QCoro::Task<SendError> sendChatContact(QString chatId, QString contactName, QString text,
                                                 QString contactId) = 0;
  virtual QCoro::Task<SendError> sendChatLocation(QString chatId, QString placeName, QString text, double accuracy,
                                                  double latitude, double longitude) = 0;
  virtual QCoro::Task<SendError> sendChatFile(QString chatId, QString path, std::optional<QString> caption) = 0;
  virtual QCoro::Task<SendError> forwardChatMessage(QString sourceChatId, ChatMessage message, QString messageId,
                                                    QString recipientChatId, std::optional<QString> text) = 0;
  // The armoured text into the chat; an error text whenever nothing was sent.
  virtual QCoro::Task<SendError> sendHvArmoredMessage(QString chatId, QString armored, QString plaintext,
                                                      QString address) = 0;
  virtual QCoro::Task<> markChatsForwardedTo(QStringList chatIds) = 0;
  virtual QCoro::Task<> clearDraft(QString chatId) = 0;
  // A loaded message of the chat, or none.
  virtual std::optional<ChatMessage> findMessage(const QString& chatId, const QString& messageId) const = 0;
};

// The store over AppController.
class AppControllerComposerStore : public ComposerStore {
 public:
  explicit AppControllerComposerStore(AppController& app) : _app(app) {}
  QCoro::Task<SendError> sendMessage(QString chatId, QString text, std::optional<QString> replyToMessageId) override;
  QCoro::Task<SendError> updateMessage(QString chatId, QString messageId, QString text, bool allowEmpty) override;
  QCoro::Task<SendError> sendChatContact(QString chatId, QString contactName, QString text,
                                         QString contactId) override;
  QCoro::Task<SendError> sendChatLocation(QString chatId, QString placeName, QString text, double accuracy,
                                          double latitude, double longitude) override;
  QCoro::Task<SendError> sendChatFile(QString chatId, QString path, std::optional<QString> caption) override;
  QCoro::Task<SendError> forwardChatMessage(QString sourceChatId, ChatMessage message, QString messageId,
                                            QString recipientChatId, std::optional<QString> text) override;
  QCoro::Task<SendError> sendHvArmoredMessage(QString chatId, QString armored, QString plaintext,
                                              QString address) override;
  QCoro::Task<> markChatsForwardedTo(QStringList chatIds) override;
  QCoro::Task<> clearDraft(QString chatId) override;
  std::optional<ChatMessage> findMessage(const QString& chatId, const QString& messageId) const override;

 private:
  AppController& _app;
};

}  // namespace app::composer
