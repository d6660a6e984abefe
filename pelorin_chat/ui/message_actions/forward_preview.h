#pragma once
// What forwarding shows around the sending: the chip that previews the
// messages being forwarded (their author and summary, or the count with the
// first authors), the author name of a message as forwarding words it, and
// the short result line after the sending.

#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "models/chat_message.h"
#include "ui/message_lines/message_chip_summary.h"

namespace app {

class AppLocalizations;

// "Me" for own messages; else the title of a one-to-one chat with the author,
// the author's contact name, or the name stored in the message.
QString resolveForwardSenderName(const AppData& data, const AppLocalizations& texts, const ChatMessage& message);

struct ForwardPreview {
  QString senderName;  // empty: the chip has no author line
  MessageChipSummary summary;
  bool forwardIcon = false;  // the several-messages line: the forward outline as its icon
};
ForwardPreview forwardMessagePreview(const AppData& data, const AppLocalizations& texts, const ChatMessage& message);
// One message: its own preview. More: "3 forwarded messages · A, B, …".
ForwardPreview forwardMessagesPreview(const AppData& data, const AppLocalizations& texts, const QList<ChatMessage>& messages);

// The preview chip: an accent bar, the thumbnail when the summary has one,
// the author line and the summary line.
class ForwardSourceChip : public QWidget {
  Q_OBJECT
 public:
  explicit ForwardSourceChip(ForwardPreview preview, QWidget* parent = nullptr);
  const ForwardPreview& preview() const { return _preview; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ForwardPreview _preview;
};

QWidget* buildForwardMessagePreview(QWidget* context, const AppData& data, const ChatMessage& message);
QWidget* buildForwardMessagesPreview(QWidget* context, const AppData& data, const QList<ChatMessage>& messages);

// The titles of the chats with these ids, in the given order (unknown ids and empty titles skipped).
QStringList chatNamesByIds(const AppData& data, const QStringList& chatIds);

enum class ForwardResultIcon { checkCircle, error };
struct ForwardResultLine {
  QString text;
  ForwardResultIcon icon = ForwardResultIcon::checkCircle;
};
// None when nothing was sent and nothing failed.
std::optional<ForwardResultLine> forwardResultLine(const AppLocalizations& texts, int failedCount, const AppData& data,
                                                   const QStringList& sentChatIds);

// The chat screen's inline hint: a text with an icon for a while.
using ForwardInlineHint = std::function<void(const QString& text, ForwardResultIcon icon, std::chrono::milliseconds duration)>;
void presentForwardResult(QWidget* context, int failedCount, const AppData& data, const QStringList& sentChatIds,
                          const ForwardInlineHint& showInlineHint);

}  // namespace app
