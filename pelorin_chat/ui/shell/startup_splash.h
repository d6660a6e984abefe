#pragma once
// The start-up splash: the product logo with a small progress ring below it,
// centred on near-black (dark boot theme, or the platform's dark colours when
// the boot theme is not "light") or on white.

#include <QWidget>

namespace app {

class StartupSplash : public QWidget {
  Q_OBJECT
 public:
  // The boot theme key is read at start, before the saved state is loaded.
  explicit StartupSplash(QString bootThemeKey, QWidget* parent = nullptr);

  bool darkBackground() const { return _dark; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  bool _dark;
  int _spinTimer = 0;
  int _angle = 0;
};

}  // namespace app
