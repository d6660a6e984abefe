#pragma once
// The chat picker of forwarding: the user chooses the chats to forward to.
// Until the recipient picker of the people screens exists, this is a plain
// list of the chat list's chats (with the forward title and the preview chip
// in a header), several at a time; the send button reads "Forward" or
// "Forward (N)".

#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "models/app_data.h"

class QListWidget;

namespace kit {
class PrimaryButton;
}

namespace app {

struct ForwardPickerOptions {
  QSet<QString> excludeChatIds;
  QSet<QString> excludeContactUserIds;
  QWidget* previewHeader = nullptr;  // owned by the picker once shown
};

class ForwardChatPicker : public QWidget {
  Q_OBJECT
 public:
  ForwardChatPicker(const AppData& data, ForwardPickerOptions options, QWidget* parent = nullptr);
  // The chat ids offered, in the chat list's order.
  QStringList offeredChatIds() const;
  void setChosen(const QString& chatId, bool chosen);
  QSet<QString> chosen() const;
  QString sendLabel() const;
  kit::PrimaryButton* sendButton() const { return _send; }
  // Closes the picker with the chosen chat ids.
  void submit();

 private:
  void refreshSend();
  QListWidget* _list;
  kit::PrimaryButton* _send;
};

// The chosen chat ids, or none when the picker was closed without choosing.
QCoro::Task<std::optional<QSet<QString>>> showForwardChatPicker(QWidget* context, AppData data, ForwardPickerOptions options);

}  // namespace app
