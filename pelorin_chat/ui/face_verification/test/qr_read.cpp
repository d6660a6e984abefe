// Prints the text of the QR code in a picture file (a screenshot), as a
// device that scans the screen would read it; exits with 1 without a code.
//   qr_read FILE
#include <QFile>
#include <QCoreApplication>
#include <cstdio>

#include "ui/people/qr_code.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qr_read FILE\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const std::optional<QString> text = app::people::decodeQrZxing(file.readAll());
  if (!text) return 1;
  std::printf("%s\n", text->toUtf8().constData());
  return 0;
}
