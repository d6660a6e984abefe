#pragma once
// The search field that screens put in place of their app bar title: a
// single-line field with a search icon, a clear button while it holds text,
// the focus as soon as it is shown, and, when a key action is given, every
// key event passed to that action while typing goes on.

#include <QLineEdit>
#include <functional>

class QKeyEvent;
class QToolButton;

namespace app::home {

class AppBarSearchField : public QLineEdit {
  Q_OBJECT
 public:
  struct Options {
    QString hint;
    std::function<void(const QString&)> onSubmit;
    std::function<void(QKeyEvent*)> onKey;  // none: no key listener
  };
  explicit AppBarSearchField(Options options, QWidget* parent = nullptr);
  QToolButton* clearButton() const { return _clear; }
  bool hasKeyListener() const { return bool(_options.onKey); }
  QSize sizeHint() const override { return QSize(240, 36); }

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  Options _options;
  QToolButton* _clear;
};

}  // namespace app::home
