#pragma once
// The views of an own message in a group or channel: per recipient how far
// the message got (created, delivered, read) and when. The load asks the
// server, then looks up the recipients no name source knows (eight at a
// time); the list keeps one entry per user (the furthest state, then the
// latest time), readers first; the sheet shows a spinner, the error text or
// the rows.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "models/app_data.h"
#include "models/chat_message.h"
#include "vc_app_api/vc_app_replies.h"

namespace app {

class ChatMessageActionsPart;
class ChatScreenCore;

using RecipientState = vcapp::ChatMessageRecipientState;

// One entry per user (own and blank ids left out), sorted by rank, then time, latest first.
QList<RecipientState> messageViewEntries(const QList<RecipientState>& states, const QString& accountId);
// The user ids the name sources know: app contacts with id and name, the
// participants of titled one-to-one chats, the member cache's keys.
QSet<QString> knownUserIds(const AppData& data, const QSet<QString>& memberCacheIds);
// The recipients to look up: not blank, not the account, not known.
QStringList userIdsToResolve(const QList<RecipientState>& states, const QString& accountId, const QSet<QString>& known);

// The outcome of one load: the states, or the error's text.
struct MessageViewsLoad {
  std::optional<QList<RecipientState>> states;
  std::optional<QString> error;
};

// One row of the sheet.
struct MessageViewRow {
  QString userId;
  QString title;      // the name, else the id
  QString avatarUrl;
  vcapp::ChatMessageState state = vcapp::ChatMessageState::undefined;
  QString time;       // read and delivered only
};

// The pending load and its end, shared by the screen and the sheet's body.
class MessageViewsResult : public QObject {
  Q_OBJECT
 public:
  std::optional<MessageViewsLoad> outcome;
  void finish(MessageViewsLoad load) {
    outcome = std::move(load);
    emit finished();
  }
 signals:
  void finished();
};

// The sheet's body: header, then a spinner, the error text, the empty text or the rows.
class MessageViewsBody : public QWidget {
  Q_OBJECT
 public:
  MessageViewsBody(std::shared_ptr<MessageViewsResult> result, std::function<QList<MessageViewRow>(const QList<RecipientState>&)> rows);
  // What the body shows now: "loading", "error", "empty" or "rows".
  QString shown() const { return _shown; }
  const QList<MessageViewRow>& rows() const { return _rows; }
  QString message() const { return _message; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();
  std::shared_ptr<MessageViewsResult> _result;
  std::function<QList<MessageViewRow>(const QList<RecipientState>&)> _makeRows;
  QString _shown = QStringLiteral("loading");
  QString _message;
  QList<MessageViewRow> _rows;
};

class ChatMessageViews : public QObject {
  Q_OBJECT
 public:
  static constexpr int kParallelLookUps = 8;
  ChatMessageViews(ChatScreenCore& core, ChatMessageActionsPart& actions, QObject* parent);
  QCoro::Task<> _showMessageViewsSheet(ChatMessage message);
  QCoro::Task<MessageViewsLoad> _loadMessageViews(QString messageId);
  QList<MessageViewRow> _buildMessageViewsList(const QList<RecipientState>& states) const;

 private:
  ChatScreenCore& _core;
  ChatMessageActionsPart& _actions;
};

}  // namespace app
