#pragma once
// A scroll bar style that paints vertical bars in bands of a few dozen rows:
// the raster engine hands any fill taller than about a hundred rows (the
// bar's groove gradient and its border lines over the whole height) to its
// thread pool and waits for it, which costs more than the fill on a busy
// machine. The application style draws the whole bar into each band's own
// image (it sets clips of its own, so a clip on the painter would not hold
// it), so the pixels are the style's own. Bands outside the painter's clip
// (a partial repaint) are not drawn.

#include <QProxyStyle>

namespace app {

class BandedScrollBarStyle : public QProxyStyle {
 public:
  static constexpr int kBand = 64;
  // A style of the application style's kind (its own instance), owned by `owner`.
  explicit BandedScrollBarStyle(QObject* owner);

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};

}  // namespace app
