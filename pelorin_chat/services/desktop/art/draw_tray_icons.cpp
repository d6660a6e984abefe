// Draws the tray icon artwork into the folder given: a light grey chat bubble
// in 16, 20, 24 and 32 pixels, plain ("tray_icon_win_<size>.png") and with a
// blue unread dot at its top right ("tray_icon_win_unread_<size>.png"), cut
// free of the bubble by a transparent ring so that the dot's pixels are the
// only coloured ones.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage drawFrame(int size, bool unread) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size / 32.0;
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(2 * s, 4 * s, 28 * s, 20 * s), 7 * s, 7 * s);
  QPainterPath tail;
  tail.moveTo(8 * s, 22 * s);
  tail.lineTo(7 * s, 29.5 * s);
  tail.lineTo(15 * s, 22 * s);
  tail.closeSubpath();
  painter.fillPath(bubble.united(tail), QColor(222, 222, 222));
  if (unread) {
    const QRectF dot(size - 13.5 * s, 0.5 * s, 13 * s, 13 * s);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(dot.adjusted(-2.2 * s, -2.2 * s, 2.2 * s, 2.2 * s));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(QColor(36, 129, 229));
    painter.drawEllipse(dot);
  }
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_tray_icons FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());
  for (bool unread : {false, true}) {
    for (int size : {16, 20, 24, 32}) {
      const QString name = QStringLiteral("tray_icon_win%1_%2.png").arg(unread ? QStringLiteral("_unread") : QString()).arg(size);
      if (!drawFrame(size, unread).save(folder.filePath(name), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(folder.filePath(name)));
        return 1;
      }
    }
  }
  return 0;
}
