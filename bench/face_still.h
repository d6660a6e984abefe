#pragma once
// A camera still for the face benches: a lit face-like gradient with sensor
// noise, as PNG (noise keeps the PNG as large as a camera's).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>

inline QByteArray cameraStill(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  QRandomGenerator noise(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
      const int light = int(200 - 400 * (dx * dx + dy * dy));
      const int n = int(noise.bounded(9)) - 4;
      line[x] = qRgb(std::clamp(light + 20 + n, 0, 255), std::clamp(light + n, 0, 255), std::clamp(light - 30 + n, 0, 255));
    }
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return out;
}
