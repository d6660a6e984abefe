#pragma once
// The print kit's preview and print dialog: a full-screen preview of a PDF
// that a build callback produces for a page format, a format chooser and an
// orientation switch that rebuild it, and the system print dialog run
// through a guard. It knows nothing of what it prints.

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "app_print_kit/pdf_layout.h"

namespace print {

struct PrintL10n {
  QString print;        // the print action's label and tooltip
  QString printFailed;  // the failure text
};

using BuildPdf = std::function<QCoro::Task<QByteArray>(PageFormat)>;
// Runs an asynchronous action as an open system prompt and gives its result.
using DialogGuard = std::function<QCoro::Task<bool>(std::function<QCoro::Task<bool>()>)>;

struct PrintRequest {
  bool dynamicLayout = false;  // format and orientation may change, the document follows the paper
  PageFormat format;
  PrintL10n l10n;
  std::function<void(const QString&)> log;
  QString name;
  BuildPdf build;
  DialogGuard guard;
};

// The formats the chooser offers, in order: A4, A5, Letter, Legal.
struct NamedFormat {
  QString name;
  PageFormat format;
};
const QList<NamedFormat>& chooserFormats();

// The system print dialog and the printer behind it; tests put a fake here.
struct PrintSeam {
  // Shows the dialog and prints the PDF pages for the chosen paper; true when printed.
  std::function<QCoro::Task<bool>(QWidget* parent, bool dynamicLayout, PageFormat format, QString name,
                                  BuildPdf build)>
      layoutPdf;
};
PrintSeam& printSeam();
// The seam on QPrintDialog and QPrinter (CUPS here).
PrintSeam qtPrintSeam();

// Logs "open preview name=…" and shows the preview until it closes; true when
// the document was printed.
QCoro::Task<bool> presentPrint(QWidget* context, PrintRequest request);
// The print dialog through the guard; true when printed.
QCoro::Task<bool> runPrintDialog(QWidget* parent, const PrintRequest& request, PageFormat format);

// A4 with 20 mm margins, landscape for a picture wider than tall (EXIF
// quarter turns swap the sides), else portrait.
PageFormat printImageInitialFormat(const QByteArray& imageBytes);
// Each margin raised to at least 10 mm.
PageFormat printImagePageFormat(const PageFormat& format);

// Builds a document on a worker thread; the caller's thread only awaits it.
QCoro::Task<QByteArray> buildOnWorker(std::function<QByteArray()> build);

}  // namespace print
