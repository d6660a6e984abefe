#pragma once
// Picture fixtures of the file tile tests, made with ImageMagick into a
// temporary folder: a 1:4 portrait, a 4000x3000 photo-like JPEG, a JPEG
// turned a quarter by its EXIF orientation, a CMYK JPEG, a broken PNG, a PNG whose header
// declares 30,000 x 30,000 pixels, and a black and a patterned video frame.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

namespace app::test {

inline void ensureGuiApp() {
  static int argc = 1;
  static char name[] = "file_tiles";
  static char* argv[] = {name};
  if (!qApp) new QApplication(argc, argv);
}

inline bool runConvert(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("convert"), args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A JPEG with an EXIF orientation (1 to 8) in an APP1 segment after SOI.
inline QByteArray withExifOrientation(QByteArray jpeg, int orientation) {
  QByteArray exif = QByteArray::fromHex("FFE10022" "457869660000" "4D4D002A00000008" "0001" "011200030000000100060000" "00000000");
  exif[29] = char(orientation);
  jpeg.insert(2, exif);
  return jpeg;
}

inline quint32 crc32Of(const char* data, qsizetype n) {
  quint32 crc = 0xFFFFFFFFu;
  for (qsizetype i = 0; i < n; ++i) {
    crc ^= quint8(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct TileFixtures {
  QTemporaryDir dir;
  QString portrait, photo, quarterTurn, cmykJpeg, brokenPng, hugePng, blackFrame, patternFrame;
  bool ok = false;

  TileFixtures() {
    const auto at = [this](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    portrait = at("portrait.jpg");
    photo = at("photo.jpg");
    quarterTurn = at("quarter.jpg");
    cmykJpeg = at("cmyk.jpg");
    brokenPng = at("broken.png");
    hugePng = at("huge.png");
    blackFrame = at("black.png");
    patternFrame = at("pattern.png");
    const QString plain = at("plain.jpg"), small = at("small.png");
    ok = runConvert({"-size", "100x400", "gradient:red-blue", portrait}) &&
         runConvert({"-seed", "7", "-size", "4000x3000", "plasma:fractal", "-quality", "85", photo}) &&
         runConvert({"-size", "40x20", "xc:red", plain}) && runConvert({"-size", "16x16", "xc:green", small}) &&
         runConvert({"-size", "64x36", "xc:black", blackFrame}) &&
         runConvert({"-size", "64x36", "pattern:checkerboard", patternFrame}) &&
         runConvert({"-size", "80x60", "gradient:red-blue", "-colorspace", "CMYK", cmykJpeg});
    if (!ok) return;
    // EXIF orientation 6: a quarter turn clockwise.
    writeAll(quarterTurn, withExifOrientation(readAll(plain), 6));
    // A valid PNG cut short, and one whose header declares 30,000 x 30,000.
    QByteArray png = readAll(small);
    writeAll(brokenPng, png.left(png.size() / 2));
    qToBigEndian<quint32>(30000, png.data() + 16);
    qToBigEndian<quint32>(30000, png.data() + 20);
    qToBigEndian<quint32>(crc32Of(png.constData() + 12, 17), png.data() + 29);
    writeAll(hugePng, png);
  }
};

// The fixtures every test of a program shares, made once, with the GUI application.
inline TileFixtures& sharedTileFixtures() {
  ensureGuiApp();
  static TileFixtures fixtures;
  return fixtures;
}

}  // namespace app::test
