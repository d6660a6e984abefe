#pragma once
// Paints the rows of the chat list: selection check, the kit's avatar with its
// online dot, title, delivery mark and time, the subtitle with its coloured
// prefix, the reaction and unread badges, the divider. Nothing per row is a
// widget; the row's texts come from chatRowTexts.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QPalette>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <memory>
#include <functional>
#include <optional>

#include "app_ui_kit/theme.h"
#include "ui/home/chat_row_texts.h"

namespace app::home {

class ChatListModel;
struct ChatRow;

// Values every row of one paint pass shares (theme, texts, fonts, colours),
// taken once per pass instead of once per row.
struct ChatListPaintShared {
  bool dark = false;
  bool rtl = false;
  QString localeName;
  std::shared_ptr<AppLocalizations> texts;
  QDateTime now;
  qreal dpr = 1;
  qreal textScale = 1;
  QColor primary, onSurface, onSurfaceVariant, listBackground, separator, secondary;
  QColor titleColor, timeColor, subtitleColor;
  QFont titleFont, timeFont, subtitleFont, badgeFont, smallFont;
  kit::ThemeData theme;
  qreal titleH = 0, subtitleLineH = 0;
  qreal badgeH = 20, heartSize = 16;
  quint64 key = 0;  // what the prepared rows depend on
  // What the theme values above were taken for.
  QPalette palette;
  size_t themeKey = 0;
};

// One text laid out for its box: the lines that fit and, when the text is
// cut, the last line again elided.
struct LaidText {
  std::shared_ptr<QTextLayout> body;
  int bodyLines = 0;
  std::shared_ptr<QTextLayout> tail;
  qreal tailY = 0;
};

// A format over part of a row's text.
struct RowTextSpan {
  int start;
  int length;
  QTextCharFormat format;
};

// Lays the text out in a box of that width on at most maxLines lines, the
// last one elided when the text does not fit. The lines start at the reading
// edge of the layout (rtl); the text runs in its own base direction, from
// its first strong character.
LaidText layOutRowText(const QString& text, const QFont& font, const QList<RowTextSpan>& spans, qreal width,
                       int maxLines, bool rtl);

// A row's texts and layouts, kept while its row facts, width and the shared
// key stay the same.
struct PreparedRow;

// What every row of one list shares at paint time.
struct ChatListPaintContext {
  QString searchQuery;
  std::optional<QString> rowMode;
  bool selectionMode = false;
  std::function<std::optional<QString>(const QString&)> nameOf;
  TypingNameSource typingNames;
};

class ChatListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  ChatListDelegate(ChatListModel* model, QObject* parent = nullptr);
  ChatListPaintContext& context() { return _context; }
  // Scale of a badge changing its count (1 when none runs), by chat id.
  void setBadgeScale(std::function<double(const QString&)> scale) { _badgeScale = std::move(scale); }

  // Takes the shared values for the paint pass that starts.
  void beginPaint(const QWidget* view);
  int preparedCount() const { return int(_prepared.size()); }
  // Lays every row out again on its next paint (names that arrived later).
  void forgetPrepared() { _prepared.clear(); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Colours of the rows, exposed for the tests.
  static QColor baseColor(bool dark);
  static QColor rowBackground(const QWidget* view, bool highlighted);

 private:
  const PreparedRow& prepared(const ChatRow& row, int width) const;

  ChatListModel* _model;
  ChatListPaintContext _context;
  ChatListPaintShared _shared;
  QElapsedTimer _nowRead;
  mutable QHash<QString, std::shared_ptr<PreparedRow>> _prepared;
  std::function<double(const QString&)> _badgeScale;
};

}  // namespace app::home
