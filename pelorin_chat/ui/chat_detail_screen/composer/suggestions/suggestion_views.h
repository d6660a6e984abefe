#pragma once
// The views of the composer's suggestion aids, joined on top of the input's
// pill: a box 8 px in from both sides with top corners of radius 24, square
// bottom corners and a 0.5 px accent border on its top, left and right, in
// the list-card colour, closed below by a thin separator line.
//   - ComposerMentionPicker: the candidates as 49 px rows (avatar, name with
//     the matched query marked), as tall as its rows but at most 0.4 × the
//     window's height clamped to 120 … 360 px; only the visible rows exist.
//   - ComposerEmojiSuggestStrip: the suggestions as 44 px square cells
//     (28 px emoji) flowing onto further lines as needed.
// Both leave the focus where it is: they belong to the input's tap group.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/emoji_data.h"
#include "ui/chat_detail_screen/composer/suggestions/mention_candidates.h"

class QScrollBar;
class QVariantAnimation;

namespace kit {
class AsyncAvatar;
}

namespace app::composer {

inline constexpr int kMentionRowHeight = 49;
inline constexpr int kEmojiCellSide = 44;
inline constexpr int kEmojiCellFont = 28;

// The picker's largest list height for a window of this height.
int mentionPickerMaxHeight(int windowHeight);

// The user-info look-up of the rows whose candidate has no local name.
struct MentionUserInfo {
  QString name;
  QString avatarUrl;
};
struct MentionUserLookup {
  // What is known now (none while unknown or loading).
  std::function<std::optional<MentionUserInfo>(const QString& userId)> known;
  std::function<QCoro::Task<std::optional<MentionUserInfo>>(QString userId)> lookUp;
};

class JoinedSuggestBox : public QWidget {
  Q_OBJECT
 public:
  explicit JoinedSuggestBox(QWidget* parent = nullptr);
  static constexpr int kInset = 8;

 protected:
  void paintEvent(QPaintEvent*) override;
  // The content's rectangle (inside the insets, above the separator).
  QRect contentRect() const;
};

class MentionPickerItem : public QWidget {
  Q_OBJECT
 public:
  MentionPickerItem(MentionUserLookup lookup, QWidget* parent);
  void bind(const MentionCandidate& candidate, bool selected, bool divider);
  const QString& userId() const { return _candidate.userId; }
  // The name the row shows now.
  QString shownName() const;
  QList<HighlightPiece> shownPieces() const;
  void answered(const QString& userId, const std::optional<MentionUserInfo>& info);

 signals:
  void tapped(const QString& userId);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  MentionUserLookup _lookup;
  MentionCandidate _candidate;
  std::optional<MentionUserInfo> _found;
  bool _selected = false;
  bool _divider = false;
  bool _pressed = false;
  bool _asked = false;
  kit::AsyncAvatar* _avatar;
};

class ComposerMentionPicker : public JoinedSuggestBox {
  Q_OBJECT
 public:
  ComposerMentionPicker(MentionUserLookup lookup, QWidget* parent = nullptr);

  void setCandidates(QList<MentionCandidate> candidates, int selected);
  const QList<MentionCandidate>& candidates() const { return _candidates; }
  int selectedRow() const { return _selected; }
  // Scrolls (120 ms, ease-out) so that the row comes to the top as far as possible.
  void scrollToRow(int row);
  int scrollOffset() const { return _offset; }
  int maxScrollOffset() const;
  int listHeight() const;
  // The row views on screen (the visible rows only).
  QList<MentionPickerItem*> visibleRows() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void picked(const QString& userId);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void setOffset(int offset);
  void layoutRows();

  MentionUserLookup _lookup;
  QList<MentionCandidate> _candidates;
  int _selected = 0;
  int _offset = 0;
  QWidget* _viewport;
  QScrollBar* _bar;
  QList<MentionPickerItem*> _rows;
  QPointer<QVariantAnimation> _scroll;
};

class ComposerEmojiSuggestStrip : public JoinedSuggestBox {
  Q_OBJECT
 public:
  ComposerEmojiSuggestStrip(Clock& clock, QWidget* parent = nullptr);

  void setSuggestions(QList<const EmojiData*> suggestions, int selected);
  const QList<const EmojiData*>& suggestions() const { return _suggestions; }
  int selectedCell() const { return _selected; }
  void setTextScale(qreal scale);
  int cellSide() const;
  // The cell's rectangle in this widget.
  QRect cellRect(int index) const;
  int cellAt(const QPoint& pos) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void cellTapped(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  int columnsFor(int width) const;
  Clock& _clock;
  ScopedTimer _hoverTimer;
  QList<const EmojiData*> _suggestions;
  int _selected = 0;
  int _hovered = -1;
  int _pressed = -1;
  qreal _textScale = 1;
};

}  // namespace app::composer
