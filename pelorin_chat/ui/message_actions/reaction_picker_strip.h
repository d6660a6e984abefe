#pragma once
// The strip of quick reactions: the recent emoji first, then the defaults, at
// most seven, as many as fit beside the "+" pill that opens the full emoji
// choice. Picking an emoji other than the selected one moves it to the front
// of the recent emoji. ReactionPickerPill is the raised card around it.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

// Where the strip reads and writes the recent emoji and opens the full emoji
// choice. The emoji preferences fill the slots; until then the recent list is
// empty, push does nothing and "+" offers a short list of common emoji.
struct ReactionEmojiServices {
  std::function<QCoro::Task<QStringList>()> loadRecent;  // newest first
  std::function<void(const QString& emoji)> pushRecent;
  // The full emoji choice over the context: the picked emoji, or none.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> pickEmoji;

  static ReactionEmojiServices& instance();
};

class ReactionPickerStrip : public QWidget {
  Q_OBJECT
 public:
  static const QStringList& defaultEmojis();  // ❤️ 🔥 😂 👍 😮 😢 🙏
  static constexpr int kMaxEmojis = 7;
  // Recent emoji in order without repeats up to seven, then the defaults not taken.
  static QStringList emojisFor(const QStringList& recent);
  // Emoji pills that fit beside the "+" pill in the width.
  static int pillCountFor(qreal width, qreal pill, int available);

  ReactionPickerStrip(std::function<void(const QString&)> onPick, std::optional<QString> selected,
                      QWidget* parent = nullptr);
  const QStringList& emojis() const { return _emojis; }
  // The emoji shown now, in order (the "+" pill follows them).
  QStringList shownEmojis() const;
  // The pill rectangles: one per shown emoji, then the "+".
  QList<QRectF> pillRects() const;
  qreal pillSize() const { return 40 * _textScale; }
  void setTextScale(qreal scale);
  // Taps the pill at that index (the last is "+").
  void tapPill(int index);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 signals:
  void emojisLoaded();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QList<QRectF> pillRectsFor(qreal width) const;
  void pickEmoji(const QString& emoji);
  QCoro::Task<> loadRecent();
  QCoro::Task<> openPicker();
  std::function<void(const QString&)> _onPick;
  std::optional<QString> _selected;
  QStringList _emojis;
  qreal _textScale = 1;
};

// The strip on a raised card in the sheet colour (elevation 6, the corner radius given).
class ReactionPickerPill : public QWidget {
  Q_OBJECT
 public:
  ReactionPickerPill(qreal radius, std::function<void(const QString&)> onPick, std::optional<QString> selected,
                     QWidget* parent = nullptr);
  ReactionPickerStrip* strip() const { return _strip; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  qreal _radius;
  ReactionPickerStrip* _strip;
};

// The pill at the top of the message menu (corner radius 14).
QWidget* makeMessageMenuReactionPill(std::optional<QString> selected, std::function<void(const QString&)> onPick);

}  // namespace app
