/*
 * Shows a PDF preview on its own route and sends the document to a printer. presentPrint opens the
 * screen, whose constructor starts rebuild; that builds the PDF for the current format and
 * showPages renders it page by page. A format change starts another rebuild, and the generation
 * counter makes results of earlier ones drop out. The print button goes through runPrintDialog and
 * the print seam, which builds the PDF anew once the dialog is accepted. Coroutines here copy what
 * they need before suspending, because the screen can be destroyed while they wait.
 */
#include "app_print_kit/print_preview.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcorosignal.h>

#if PELORIN_PRINT_WITH_CUPS
#include <QtConcurrent/QtConcurrentRun>
#include <cups/cups.h>
#include <qcorofuture.h>
#endif

#include "app_core_kit/fire_and_forget.h"
#include "app_print_kit/print_preview_screen.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"

namespace print {

namespace {

constexpr int kMaxPageWidth = 800;

// Rethrowing is the way to get at the message behind an exception_ptr. Exceptions not derived from
// std::exception give the fixed text.
QString errorText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

#if PELORIN_PRINT_WITH_CUPS
// Sends the PDF as it is to the CUPS queue chosen in the dialog (text and
// vectors stay as they are), with the dialog's copies, page ranges and sides.
// Runs on a worker (the calls wait for the server); returns the error, empty
// when the queue took the job.
struct CupsJob {
  QByteArray queue;
  QByteArray title;
  int copies = 1;
  bool collate = true;
  QByteArray pageRanges;
  QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
};

// Takes the settings out of the QPrinter before the job goes to the worker, so the worker reads
// plain values and never the printer object.
CupsJob cupsJobFor(const QPrinter& printer, const QString& name) {
  CupsJob job;
  job.queue = printer.printerName().toUtf8();
  job.title = name.toUtf8();
  job.copies = std::max(1, printer.copyCount());
  job.collate = printer.collateCopies();
  // Set only when the dialog chose a page range; an empty value makes submitToCups leave the
  // option out.
  if (printer.printRange() == QPrinter::PageRange && !printer.pageRanges().isEmpty())
    job.pageRanges = printer.pageRanges().toString().toUtf8();
  job.duplex = printer.duplex();
  return job;
}

// The calls depend on each other in this order: create the job, start its document, write the
// data, finish the document. A failed step leaves sent false and yields an error text.
QString submitToCups(const CupsJob& spec, const QByteArray& pdf) {
  const QByteArray& queue = spec.queue;
  const QByteArray& title = spec.title;
  cups_option_t* options = nullptr;
  int count = 0;
  // cupsAddOption may reallocate the array and returns the new count, so both are carried from
  // call to call and released together at the end.
  count = cupsAddOption("copies", QByteArray::number(spec.copies).constData(), count, &options);
  if (spec.copies > 1)
    count = cupsAddOption("multiple-document-handling",
                          spec.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                          count, &options);
  if (!spec.pageRanges.isEmpty()) count = cupsAddOption("page-ranges", spec.pageRanges.constData(), count, &options);
  // Any mode other than the two explicit duplex ones is sent as one-sided.
  const char* sides = spec.duplex == QPrinter::DuplexLongSide    ? "two-sided-long-edge"
                      : spec.duplex == QPrinter::DuplexShortSide ? "two-sided-short-edge"
                                                                 : "one-sided";
  count = cupsAddOption("sides", sides, count, &options);
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), count, options);
  bool sent = false;
  if (job > 0 && cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) ==
                     HTTP_STATUS_CONTINUE) {
    const bool written =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), static_cast<size_t>(pdf.size())) == HTTP_STATUS_CONTINUE;
    // Finishing comes first in the condition, so a started document is closed even when writing
    // its data failed.
    sent = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) == IPP_STATUS_OK && written;
  }
  cupsFreeOptions(count, options);
  if (sent) return {};
  // CUPS keeps the last error per thread, so it is read here on the worker that made the calls.
  return QStringLiteral("the printer did not take the job: ") + QString::fromUtf8(cupsLastErrorString());
}
#endif

// Prints the PDF pages onto the printer, each scaled into the printable area.
void printPages(QPrinter& printer, const QByteArray& pdf) {
  QByteArray bytes = pdf;
  // The document reads its pages from this buffer during rendering. Declared before the document,
  // the buffer is destroyed after it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready) throw PdfBuildError("the document cannot be read");
  QPainter painter;
  if (!painter.begin(&printer)) throw PdfBuildError("the printer cannot start");
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  for (int i = 0; i < document.pageCount(); ++i) {
    // Beginning the painter already opens the first page, so a new page is requested only from the
    // second on.
    if (i > 0) printer.newPage();
    const QSizeF points = document.pagePointSize(i);
    // The smaller of the two scales wins: 600 by 800 points in an area of 4800 by 6000 pixels is
    // scaled by 7.5 to 4500 by 6000. The page is drawn from the top left corner, so the 300 spare
    // pixels lie on the right.
    const QSize target = points.scaled(QSizeF(area.size()), Qt::KeepAspectRatio).toSize();
    const QImage page = document.render(i, target);
    painter.drawImage(QRect(QPoint(0, 0), target), page);
  }
  painter.end();
}

// All values are in points. The margins go in as top, bottom, left, right, which is not the order
// QMarginsF uses.
PageFormat formatOfPrinter(const QPrinter& printer) {
  const QPageLayout layout = printer.pageLayout();
  const QRectF full = layout.fullRectPoints();
  const QMarginsF m = layout.marginsPoints();
  return {full.width(), full.height(), m.top(), m.bottom(), m.left(), m.right()};
}

// Returns false when the dialog is not accepted and true once the pages were handed over; build
// and print failures leave as exceptions.
QCoro::Task<bool> qtLayoutPdf(QPointer<QWidget> parent, bool dynamicLayout, PageFormat format, QString name,
                              BuildPdf build) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(name);
  printer->setPageLayout(QPageLayout(QPageSize(QSizeF(format.width, format.height), QPageSize::Point),
                                     format.isLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  // Deleted here once answered: with WA_DeleteOnClose the dialog could go
  // before the awaited finished signal resumed this coroutine.
  QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), parent);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // The dialog may already have gone together with its parent, which the QPointer shows.
  if (dialog) dialog->deleteLater();
  if (result != QDialog::Accepted) co_return false;
  // The PDF is built only after acceptance, so with a dynamic layout it can follow the paper size
  // and margins chosen in the dialog. Otherwise the caller's format holds.
  QCoro::Task<QByteArray> building = build(dynamicLayout ? formatOfPrinter(*printer) : format);
  const QByteArray pdf = co_await building;
#if PELORIN_PRINT_WITH_CUPS
  // Only a named native printer takes this path. Other outputs, such as printing to a PDF file, go
  // on to printPages.
  if (printer->outputFormat() == QPrinter::NativeFormat && !printer->printerName().isEmpty()) {
    QFuture<QString> submitting = QtConcurrent::run(submitToCups, cupsJobFor(*printer, name), pdf);
    const QString error = co_await submitting;
    if (!error.isEmpty()) throw PdfBuildError(error.toStdString());
    co_return true;
  }
#endif
  printPages(*printer, pdf);
  co_return true;
}

}  // namespace

PrintSeam qtPrintSeam() {
  PrintSeam seam;
  seam.layoutPdf = [](QWidget* parent, bool dynamicLayout, PageFormat format, QString name, BuildPdf build) {
    return qtLayoutPdf(parent, dynamicLayout, format, std::move(name), std::move(build));
  };
  return seam;
}

// One instance for the whole program, handed out by reference: assigning to it changes what later
// dialogs run.
PrintSeam& printSeam() {
  static PrintSeam seam = qtPrintSeam();
  return seam;
}

// The request is only a reference and may be gone after the first suspension, so its fields are
// copied into the closure. The owner is a QPointer and turns null if the widget is destroyed
// before the guard calls the closure.
QCoro::Task<bool> runPrintDialog(QWidget* parent, const PrintRequest& request, PageFormat format) {
  QPointer<QWidget> owner(parent);
  const bool dynamicLayout = request.dynamicLayout;
  const QString name = request.name;
  const BuildPdf build = request.build;
  std::function<QCoro::Task<bool>()> dialog = [owner, dynamicLayout, format, name, build] {
    return printSeam().layoutPdf(owner, dynamicLayout, format, name, build);
  };
  // A guard receives the dialog as a function and decides when to run it; without one the dialog
  // opens at once.
  QCoro::Task<bool> guarded = request.guard ? request.guard(std::move(dialog)) : dialog();
  const bool printed = co_await guarded;
  co_return printed;
}

// Controls that paint with the primary colours take on the surface colours of the action bar this
// way.
kit::ThemeData PrintPreviewScreen::layoutActionsTheme(kit::ThemeData theme) {
  theme.colors.primary = theme.colors.surface;
  theme.colors.onPrimary = theme.colors.onSurface;
  return theme;
}

// The format is read from _request because the parameter has been moved from by then.
PrintPreviewScreen::PrintPreviewScreen(PrintRequest request, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _format(_request.format) {
  const kit::ThemeData theme = kit::ThemeData::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new kit::AppScreenBar({.title = _request.l10n.print}));

  _body = new QStackedWidget(this);
  _spinner = new QLabel(QStringLiteral("…"), _body);
  _spinner->setAlignment(Qt::AlignCenter);
  _pagesArea = new QScrollArea(_body);
  _pagesArea->setWidgetResizable(true);
  _pagesArea->setFrameShape(QFrame::NoFrame);
  const QColor pageGround =
      theme.colors.surfaceContainerHighest.isValid() ? theme.colors.surfaceContainerHighest : theme.colors.surface;
  _pagesArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                                .arg(pageGround.name()));
  _failure = new QLabel(_request.l10n.printFailed, _body);
  _failure->setObjectName(QStringLiteral("printPreviewFailure"));
  _failure->setAlignment(Qt::AlignCenter);
  _body->addWidget(_spinner);
  _body->addWidget(_pagesArea);
  _body->addWidget(_failure);
  column->addWidget(_body, 1);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("printPreviewActions"));
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, theme.colors.surface);
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  palette.setColor(QPalette::ButtonText, theme.colors.onSurface);
  bar->setPalette(palette);
  auto* actions = new QHBoxLayout(bar);
  actions->setContentsMargins(8, 4, 8, 4);
  actions->addStretch(1);
  _printButton = new kit::CompactIconButton(kit::Icon::file);
  _printButton->setObjectName(QStringLiteral("printAction"));
  _printButton->setToolTip(_request.l10n.print);
  _printButton->setAccessibleName(_request.l10n.print);
  actions->addWidget(_printButton);
  connect(_printButton, &QAbstractButton::clicked, this, [this] {
    app::fireAndForget(printDocument(), QStringLiteral("PrintPreview/print"));
  });
  // The format and orientation controls are created only for documents that can be laid out anew
  // for another page size.
  if (_request.dynamicLayout) {
    auto* layoutControls = new QWidget(bar);
    kit::ThemeData::install(layoutControls, layoutActionsTheme(theme));
    auto* row = new QHBoxLayout(layoutControls);
    row->setContentsMargins(0, 0, 0, 0);
    _formats = new QComboBox(layoutControls);
    _formats->setObjectName(QStringLiteral("printFormats"));
    for (const NamedFormat& f : chooserFormats()) _formats->addItem(f.name);
    _formats->setCurrentIndex(formatIndex(_format));
    _orientation = new QToolButton(layoutControls);
    _orientation->setObjectName(QStringLiteral("printOrientation"));
    _orientation->setCheckable(true);
    _orientation->setChecked(_format.isLandscape());
    _orientation->setText(_format.isLandscape() ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
    row->addWidget(_formats);
    row->addSpacing(16);
    row->addWidget(_orientation);
    actions->addStretch(1);
    actions->addWidget(layoutControls);
    // activated fires on a user's choice only, so setting the initial index above starts no
    // rebuild.
    connect(_formats, &QComboBox::activated, this, [this](int index) {
      const PageFormat chosen = chooserFormats().value(index).format;
      // The current orientation survives a change of paper: choosing Letter while in landscape
      // gives 792 by 612 points, not 612 by 792.
      setFormat(_format.isLandscape() ? chosen.landscape() : chosen);
    });
    // Connected after the initial setChecked, which would otherwise already call setFormat.
    connect(_orientation, &QToolButton::toggled, this, [this](bool landscape) {
      _orientation->setText(landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
      setFormat(landscape ? _format.landscape() : _format.portrait());
    });
  }
  actions->addStretch(1);
  column->addWidget(bar);
  // Comes last because rebuild runs right away up to its first suspension and uses the stacked
  // body and the spinner.
  app::fireAndForget(rebuild(), QStringLiteral("PrintPreview/build"));
}

// Defined where QBuffer and QPdfDocument are complete types, which destroying the unique_ptr
// members requires.
PrintPreviewScreen::~PrintPreviewScreen() = default;

// Compares upright sizes with a tolerance of less than one point, so rounding does not matter. A
// landscape Letter of 792 by 612 is turned to 612 by 792 and gives index 2; an unlisted size gives
// 0, the A4 entry.
int PrintPreviewScreen::formatIndex(const PageFormat& format) {
  const PageFormat upright = format.portrait();
  for (int i = 0; i < chooserFormats().size(); ++i)
    if (qAbs(chooserFormats()[i].format.width - upright.width) < 1 &&
        qAbs(chooserFormats()[i].format.height - upright.height) < 1)
      return i;
  return 0;
}

void PrintPreviewScreen::setFormat(const PageFormat& format) {
  // An equal format keeps the pages on show instead of building them again.
  if (format == _format) return;
  _format = format;
  app::fireAndForget(rebuild(), QStringLiteral("PrintPreview/build"));
}

// Several rebuilds can be under way at once, and only the newest may touch the widgets. If an A4
// build holds generation 1 and a switch to A5 raises the counter to 2, the A4 result finds 1
// unequal to 2 and is dropped, whichever finishes first.
QCoro::Task<> PrintPreviewScreen::rebuild() {
  QPointer<PrintPreviewScreen> self(this);
  const int generation = ++_generation;
  const PageFormat format = _format;
  // The builder and the log are local copies, since members cannot be reached after the await if
  // the screen has gone.
  const BuildPdf build = _request.build;
  const auto log = _request.log;
  _body->setCurrentWidget(_spinner);
  _building = true;
  ++_builds;
  std::exception_ptr failure;
  QByteArray pdf;
  try {
    QCoro::Task<QByteArray> building = build(format);
    pdf = co_await building;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && log) log(QStringLiteral("preview render failed: ") + errorText(failure));
  // self has to be tested before _generation, which is a member. The log line above comes earlier,
  // so failures of outdated builds are recorded too.
  if (!self || generation != _generation) co_return;
  _building = false;
  if (failure || !showPages(pdf)) {
    if (!failure && log) log(QStringLiteral("preview render failed: the document cannot be read"));
    _body->setCurrentWidget(_failure);
  }
  // Emitted for the failure page as well, so it marks the end of the newest rebuild rather than
  // its success.
  emit documentShown();
}

bool PrintPreviewScreen::showPages(const QByteArray& pdf) {
  // Bytes, buffer and document are members because later event loop turns still render pages from
  // them.
  _pdfBytes = pdf;
  _pdfBuffer = std::make_unique<QBuffer>(&_pdfBytes);
  _pdfBuffer->open(QIODevice::ReadOnly);
  // Cleared before loading can fail, so that a failed load leaves no labels of the former document
  // behind.
  _pageLabels.clear();
  _renderedPages = 0;
  _document = std::make_unique<QPdfDocument>();
  _document->load(_pdfBuffer.get());
  if (_document->status() != QPdfDocument::Status::Ready || _document->pageCount() == 0) return false;
  auto* pages = new QWidget;
  auto* list = new QVBoxLayout(pages);
  list->setContentsMargins(16, 16, 16, 16);
  list->setSpacing(16);
  // The screen may not be laid out yet: the window's width bounds the pages.
  const int available = std::max(_pagesArea->viewport()->width(), window() ? window()->width() : 0) - 48;
  // Keeps the width between 200 and 800: a 1000 pixel window leaves 952 and gives 800, a 600 pixel
  // one gives 552, and a 180 pixel one leaves 132 and gives 200.
  const int width = std::min(kMaxPageWidth, std::max(200, available));
  _pageLabels.clear();
  for (int i = 0; i < _document->pageCount(); ++i) {
    const QSizeF points = _document->pagePointSize(i);
    auto* page = new QLabel;
    page->setObjectName(QStringLiteral("printPreviewPage"));
    page->setAutoFillBackground(true);
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, Qt::white);
    page->setPalette(paper);
    // The height follows the page's proportions: at width 552 a page of 600 by 800 points becomes
    // 736 high. The fixed size keeps the scroll length steady while pages are still blank.
    page->setFixedSize(width, qRound(width * points.height() / points.width()));
    list->addWidget(page, 0, Qt::AlignHCenter);
    _pageLabels << page;
  }
  // The first page at once, the others one per turn of the event loop.
  renderPage(0);
  QTimer::singleShot(0, this, [this, generation = _generation] { renderRemaining(generation, 1); });
  list->addStretch(1);
  // The scroll area takes ownership and deletes the previous widget with its labels, which
  // _pageLabels no longer refers to.
  _pagesArea->setWidget(pages);
  _body->setCurrentWidget(_pagesArea);
  return true;
}

void PrintPreviewScreen::renderPage(int index) {
  if (!_document || index >= _pageLabels.size()) return;
  QLabel* page = _pageLabels[index];
  const qreal dpr = devicePixelRatioF();
  // Pages render on a transparent ground: paper is white.
  const QImage rendered = _document->render(index, page->size() * dpr);
  QImage image(rendered.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter(&image).drawImage(0, 0, rendered);
  // Set only after painting; with the ratio in place earlier, the painter would scale the rendered
  // page up and cut it off.
  image.setDevicePixelRatio(dpr);
  page->setPixmap(QPixmap::fromImage(image));
  ++_renderedPages;
}

// Each turn draws one page and schedules the next, so the window stays responsive. A newer rebuild
// ends the chain through the generation, and destroying the screen cancels the timer.
void PrintPreviewScreen::renderRemaining(int generation, int next) {
  if (generation != _generation || next >= _pageLabels.size()) return;
  renderPage(next);
  QTimer::singleShot(0, this, [this, generation, next] { renderRemaining(generation, next + 1); });
}

int PrintPreviewScreen::pageCount() const {
  // Counts only while the pages are on show, so it is 0 during a build or after a failure even if
  // a document is still held.
  return _body->currentWidget() == _pagesArea && _document ? _document->pageCount() : 0;
}

bool PrintPreviewScreen::showsFailure() const { return _body->currentWidget() == _failure; }

QCoro::Task<> PrintPreviewScreen::printDocument() {
  QPointer<PrintPreviewScreen> self(this);
  // Copied because the dialog can outlast the screen; the log closure refers to this copy, which
  // lives as long as the coroutine.
  const PrintRequest request = _request;
  const PageFormat format = _format;
  auto log = [&request](const QString& line) {
    if (request.log) request.log(line);
  };
  log(QStringLiteral("preview → layoutPdf name=%1 format=%2x%3")
          .arg(request.name)
          .arg(int(format.width))
          .arg(int(format.height)));
  std::exception_ptr failure;
  bool printed = false;
  try {
    QCoro::Task<bool> dialog = runPrintDialog(this, request, format);
    printed = co_await dialog;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("preview layoutPdf failed: ") + errorText(failure) + u'\n');
    // The toast needs a living screen, while the log line above is written either way.
    if (self) kit::showAppToast(self, request.l10n.printFailed);
    co_return;
  }
  log(QStringLiteral("preview ← layoutPdf printed=") + (printed ? QStringLiteral("true") : QStringLiteral("false")));
  // A cancelled dialog leaves the preview open. After printing, the route closes with true, the
  // value that show waits for.
  if (printed && self) kit::closeRoute(self, true);
}

QCoro::Task<bool> PrintPreviewScreen::show(QWidget* context, PrintRequest request) {
  kit::Navigator* navigator = kit::Navigator::rootOf(context);
  if (!navigator) co_return false;
  // The closure owns a copy of the request, so the route can create the screen independently of
  // this coroutine's parameters.
  auto* route = new kit::PageRoute([request](QWidget* parent) { return new PrintPreviewScreen(request, parent); });
  route->name = QStringLiteral("printPreview");
  navigator->push(route);
  QCoro::Task<std::optional<bool>> closing = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> printed = co_await closing;
  // A route closed without a result, such as by going back, counts as not printed.
  co_return printed.value_or(false);
}

QCoro::Task<bool> presentPrint(QWidget* context, PrintRequest request) {
  // The name is logged before the request is moved into show.
  if (request.log) request.log(QStringLiteral("open preview name=") + request.name);
  QCoro::Task<bool> showing = PrintPreviewScreen::show(context, std::move(request));
  const bool printed = co_await showing;
  co_return printed;
}

}  // namespace print
