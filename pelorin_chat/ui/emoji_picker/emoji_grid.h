#pragma once
// The picker's scrolling grid: sections of a header and a rounded box of
// square emoji cells. EmojiGridLayout is the geometry (tested without
// painting); EmojiGridView paints only the rows in view (no widget per emoji).

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/emoji_data.h"

namespace app {

struct EmojiGridCell {
  QString shown;     // the text picked by a tap
  QString tooltip;   // the record's or item's name
  const EmojiData* record = nullptr;  // null for a recent entry the index does not know
  bool longPress = false;             // opens the skin-tone sheet
};

struct EmojiGridSection {
  QString label;
  std::optional<EmojiCategory> category;  // none for search results
  QList<EmojiGridCell> cells;
};

// Columns for a width: floor((W - 40) / (44 x scale)), 6 to 14.
int emojiGridColumns(qreal width, qreal textScale);

class EmojiGridLayout {
 public:
  static constexpr qreal kTopGap = 6, kSectionGap = 6, kEndGap = 16, kMargin = 12, kPadding = 8;
  static constexpr qreal kHeaderHeight = 32;

  EmojiGridLayout() = default;
  EmojiGridLayout(const QList<EmojiGridSection>* sections, qreal width, qreal textScale);

  int columns() const { return _columns; }
  qreal cellSize() const { return _cell; }
  qreal totalHeight() const { return _height; }
  qreal headerTop(int section) const { return _headerTop.value(section); }
  QRectF boxRect(int section) const;
  QRectF cellRect(int section, int index) const;
  // The cell or header under a point of the content.
  std::optional<std::pair<int, int>> cellAt(const QPointF& p) const;
  std::optional<int> headerAt(const QPointF& p) const;

 private:
  const QList<EmojiGridSection>* _sections = nullptr;
  qreal _width = 0;
  int _columns = 6;
  qreal _cell = 44;
  qreal _height = 0;
  QList<qreal> _headerTop;
  QList<qreal> _boxTop;
  QList<int> _rows;
};

class EmojiGridView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit EmojiGridView(QWidget* parent = nullptr);
  void setSections(QList<EmojiGridSection> sections);
  void setTextScale(qreal s);
  const QList<EmojiGridSection>& sections() const { return _sections; }
  const EmojiGridLayout& layout() const { return _layout; }
  // The rows painted by the last paint (for tests and the bench).
  int lastPaintedRows() const { return _lastPaintedRows; }
  // Scrolls so that the section's header is at the top, over ms (0: at once).
  void scrollToSection(int section, int ms);
  // Rendered glyphs are shared by every grid of the process (emoji_glyph_cache.h);
  // this drops them.
  static void clearGlyphCache();
  // The viewport point of a cell's centre.
  QPoint cellCenter(int section, int index) const;

  std::function<void(const EmojiGridCell&)> onTap;
  std::function<void(const EmojiGridCell&)> onLongPress;
  std::function<void(int section)> onHeaderTap;
  std::function<void()> onPress;   // any press in the body
  // Starts the long-press wait; gives a cancel function.
  std::function<std::function<void()>(std::function<void()>)> startLongPressTimer;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  bool viewportEvent(QEvent*) override;

 private:
  void relayout();
  QList<EmojiGridSection> _sections;
  EmojiGridLayout _layout;
  qreal _scale = 1;
  int _lastPaintedRows = 0;
  std::optional<std::pair<int, int>> _pressed;
  bool _longPressFired = false;
  std::function<void()> _cancelLongPress;
};

}  // namespace app
