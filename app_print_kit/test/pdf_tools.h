#pragma once
// Checks on written PDFs through poppler-utils and qpdf.

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace print::testing {

// The text as pdftotext reads it (reading order, pages split by form feeds).
QString pdfText(const QByteArray& pdf);
// What `qpdf --check` reports when it finds an error or a warning; empty when
// the file passes.
QString pdfCheckFailure(const QByteArray& pdf);
// Word boxes of page 1 (pdftotext -bbox): the word and its left and right x.
struct WordBox {
  QString word;
  qreal xMin = 0, xMax = 0;
};
std::vector<WordBox> pdfWords(const QByteArray& pdf);
int pdfPageCount(const QByteArray& pdf);
// The size of the first page in points, as pdfinfo reports it (QPdfWriter
// writes whole points: A4 is 595 x 842).
QSizeF pdfPageSize(const QByteArray& pdf);
// The embedded font names (subset prefix removed), one per pdffonts line.
QStringList pdfFonts(const QByteArray& pdf);
// The /URI targets of all link annotations, from qpdf's JSON.
QStringList pdfUris(const QByteArray& pdf);
// Writes page `page` (from 1) as PNG into the screenshot folder
// (PELORIN_SCREENSHOT_DIR) and gives its path; empty without the folder.
QString pdfPageScreenshot(const QByteArray& pdf, int page, const QString& name);
// Registers the print fonts of assets/fonts/ for the test process.
void loadPrintFontsForTests();

}  // namespace print::testing
