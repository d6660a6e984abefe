/*
 * Turns PDF bytes into values a test can compare: the bytes go into a temporary file, a poppler or
 * qpdf program reads it, and its standard output is parsed. run() records a test failure when a
 * program fails and gives back an empty string, so the parsers must cope with empty input.
 * pdfCheckFailure() starts its program directly, because there a non-zero exit code is a result to
 * report.
 */
#include "pdf_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace print::testing {
namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  // waitForFinished() also returns false when the program could not be started, so a missing tool
  // ends here just like one that runs over 60 seconds. The failure is not fatal and the caller
  // continues with an empty string.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Keeps the bytes on disk for as long as the object lives; the folder is removed with it, so
// callers hold it until their program has finished. dir must stay declared before path, since
// members are initialised in that order and path is made from dir.
struct PdfFile {
  QTemporaryDir dir;
  QString path;
  explicit PdfFile(const QByteArray& pdf) : path(dir.filePath(QStringLiteral("doc.pdf"))) {
    // The file closes at the end of the constructor, which flushes the data before another process
    // opens it.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
  }
};

// Walks the whole JSON tree, since link actions can sit at any depth. Targets are kept as often as
// they occur; plain values end the recursion.
void collectUris(const QJsonValue& value, QStringList& out) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      // qpdf marks text strings with a two-character prefix, so "u:tel:+15551234" becomes
      // "tel:+15551234".
      if (it.key() == u"/URI" && it.value().isString()) out << it.value().toString().mid(2);
      collectUris(it.value(), out);
    }
  } else if (value.isArray()) {
    for (const QJsonValue& v : value.toArray()) collectUris(v, out);
  }
}

}  // namespace

QString pdfText(const QByteArray& pdf) {
  PdfFile file(pdf);
  return run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file.path, QStringLiteral("-")});
}

QString pdfCheckFailure(const QByteArray& pdf) {
  PdfFile file(pdf);
  QProcess process;
  // Going through run() would turn a mere warning into a test failure and drop the report the
  // caller wants.
  process.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file.path});
  if (!process.waitForFinished(60000)) return QStringLiteral("qpdf --check did not finish");
  // 0: no errors or warnings; 2: errors; 3: warnings.
  if (process.exitCode() == 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

std::vector<WordBox> pdfWords(const QByteArray& pdf) {
  PdfFile file(pdf);
  const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                          QStringLiteral("-l"), QStringLiteral("1"), file.path, QStringLiteral("-")});
  // Group 1 is the left x, group 2 the right x and group 3 the word; the y values are matched but
  // not captured.
  static const QRegularExpression word(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
  std::vector<WordBox> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
  }
  return words;
}

static QString info(const QByteArray& pdf) {
  PdfFile file(pdf);
  return run(QStringLiteral("pdfinfo"), {file.path});
}

int pdfPageCount(const QByteArray& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(pdf));
  // -1 can't be mistaken for a real page count when pdfinfo gave no usable output.
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF pdfPageSize(const QByteArray& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info(pdf));
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QStringList pdfFonts(const QByteArray& pdf) {
  PdfFile file(pdf);
  QStringList names;
  const QStringList lines = run(QStringLiteral("pdffonts"), {file.path}).split(QLatin1Char('\n'));
  // The first two lines of pdffonts are the column titles and a rule of dashes.
  for (int i = 2; i < lines.size(); ++i) {
    QString name = lines[i].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (name.isEmpty()) continue;
    // A subset font carries six letters and a plus sign in front: "ABCDEF+Roboto-Bold" has its
    // plus at index 6, and mid(7) leaves "Roboto-Bold".
    if (name.size() > 7 && name[6] == u'+') name = name.mid(7);
    names << name;
  }
  return names;
}

QStringList pdfUris(const QByteArray& pdf) {
  PdfFile file(pdf);
  const QString json = run(QStringLiteral("qpdf"), {QStringLiteral("--json"), file.path});
  QStringList uris;
  // Output that isn't valid JSON parses to an empty object and so yields no targets.
  collectUris(QJsonDocument::fromJson(json.toUtf8()).object(), uris);
  return uris;
}

QString pdfPageScreenshot(const QByteArray& pdf, int page, const QString& name) {
  const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) return {};
  QDir().mkpath(folder);
  PdfFile file(pdf);
  const QString prefix = QDir(folder).filePath(name);
  // With -singlefile pdftoppm adds no page number to the name, so the picture lands exactly at the
  // prefix plus ".png", the path returned below.
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                   QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                                   QStringLiteral("-l"), QString::number(page), file.path, prefix});
  return prefix + QStringLiteral(".png");
}

// Needs a running QGuiApplication. The return type has to stay void because the ASSERT macros
// return without a value.
void loadPrintFontsForTests() {
  const QDir dir(QStringLiteral(PELORIN_PRINT_FONTS_DIR));
  for (const QString& name : dir.entryList({QStringLiteral("*.ttf")})) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    ASSERT_GE(QFontDatabase::addApplicationFontFromData(file.readAll()), 0) << name.toStdString();
  }
}

}  // namespace print::testing
