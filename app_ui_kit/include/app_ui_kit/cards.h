#pragma once
// Card header, hint card, action chip and the search highlight.

#include <QAbstractButton>
#include <QWidget>
#include <optional>

#include "app_ui_kit/paint.h"

namespace kit {

// A 44 px bar: a round close button that asks the route to close, and the
// title centred in the rest of the width.
class CardHeaderBar : public QWidget {
  Q_OBJECT
 public:
  explicit CardHeaderBar(QString title);
  static QAbstractButton* roundButton(std::function<void()> onPressed);
  QSize sizeHint() const override { return QSize(320, 44); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _title;
};

// Amber hint card: a bold title over a text.
class WarningHintCard : public QWidget {
  Q_OBJECT
 public:
  WarningHintCard(QString title, QString text);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
  QColor fillColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _title, _text;
};

// A 48 px square chip with a short label or an icon.
class AppActionChip : public QAbstractButton {
  Q_OBJECT
 public:
  struct Options {
    Icon icon = Icon::none;
    QString label;
    std::function<void()> onTap;
    std::optional<QColor> color;
    QString tooltip;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;
  };
  explicit AppActionChip(Options options);
  QColor contentColor() const;
  bool showsLabel() const { return !_o.label.isEmpty(); }
  QSize sizeHint() const override { return QSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Options _o;
};

// Runs of a text for a search query: case-insensitive matches in the text as
// written. Case folds that change length (İ, ß, ...) map back to whole
// characters of the original text.
struct HighlightRun {
  qsizetype start = 0;
  qsizetype length = 0;
  bool highlighted = false;
};
QList<HighlightRun> highlightRuns(const QString& text, const QString& query);

// A text of at most maxLines lines with its matches on an amber background.
class HighlightedText : public QWidget {
  Q_OBJECT
 public:
  HighlightedText(QString text, QString query, TextStyle style, int maxLines = 2);
  const QList<HighlightRun>& runs() const { return _runs; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  TextStyle _style;
  int _maxLines;
  QList<HighlightRun> _runs;
};
QWidget* buildHighlightedText(const QString& text, const QString& query, const TextStyle& style, int maxLines = 2);

}  // namespace kit
