#pragma once
// The banner that shows one message by its summary line: the composer's
// reply and forward banners and the chat's pinned-message bar. A leading
// icon, a 2 x 32 px accent bar, the summary's thumbnail when it has one, a
// title line (only when not empty) over the summary text (with the summary's
// glyph when there is no thumbnail), and a trailing button that stretches to
// the banner's height. With onTap the leading and middle parts are one
// tappable area.

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_ui_kit/paint.h"
#include "ui/message_lines/message_chip_summary.h"
#include "ui/message_lines/message_chip_thumb.h"

class QAbstractButton;

namespace app {

struct MessageSummaryBannerSpec {
  std::optional<kit::Icon> icon;
  QColor accent = QColor(0x32, 0x6A, 0xFB);
  QString title;
  MessageChipSummary summary;
  kit::Icon trailingIcon = kit::Icon::close;
  QString trailingName = QStringLiteral("Close");  // what the trailing button is announced as
  std::function<void()> onTrailing;                // none: no trailing button
  std::function<void()> onTap;
};

// The summary line of the banners: summarizeMessageForChip with the two name resolvers.
MessageChipSummary summarizeForBanner(const AppLocalizations& texts, const ChatMessage& message,
                                      const UserNameResolver& resolveMentionName,
                                      const UserNameResolver& resolveCardLinkName);

class MessageSummaryBanner : public QWidget {
  Q_OBJECT
 public:
  explicit MessageSummaryBanner(MessageSummaryBannerSpec spec, ChipThumbFiles files = ChipThumbFiles::ofProgram(),
                                QWidget* parent = nullptr);
  void set(MessageSummaryBannerSpec spec);
  const MessageSummaryBannerSpec& spec() const { return _spec; }
  MessageChipThumb* thumb() const { return _thumb; }
  QAbstractButton* trailingButton() const { return _trailing; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(120, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void place();
  qreal textLeft() const;
  MessageSummaryBannerSpec _spec;
  ChipThumbFiles _files;
  MessageChipThumb* _thumb = nullptr;
  QAbstractButton* _trailing = nullptr;
};

}  // namespace app
