#pragma once
// The chosen camera's name on the camera screens: a compact rounded label on
// a translucent dark background, the name in white on one line (cut with an
// ellipsis) and a down-arrow; a tap runs the callback (the screens open their
// camera choice).

#include <QAbstractButton>
#include <functional>

namespace app {

class WinCameraLabel : public QAbstractButton {
 public:
  WinCameraLabel(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
