#pragma once
// The full-screen print preview: the pages of the document at most 800 px
// wide, a spinner while it is built, the failure text when building fails,
// and the action bar (print; with dynamic layout also the format chooser and
// the orientation switch, which rebuild the document).

#include <QByteArray>
#include <QWidget>
#include <memory>

#include "app_print_kit/print_preview.h"
#include "app_ui_kit/theme.h"

class QBuffer;
class QComboBox;
class QLabel;
class QPdfDocument;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QAbstractButton;

namespace print {

class PrintPreviewScreen : public QWidget {
  Q_OBJECT
 public:
  PrintPreviewScreen(PrintRequest request, QWidget* parent = nullptr);
  ~PrintPreviewScreen() override;

  // Pushes the preview onto the root navigator and waits for it to close:
  // true when printed.
  static QCoro::Task<bool> show(QWidget* context, PrintRequest request);
  // The theme of the format and orientation controls: primary colours set
  // to the surface and on-surface colours.
  static kit::ThemeData layoutActionsTheme(kit::ThemeData theme);

  const PageFormat& format() const { return _format; }
  // Shown pages (0 while building or after a failure), builds asked for.
  int pageCount() const;
  int buildCount() const { return _builds; }
  int renderedPages() const { return _renderedPages; }
  bool showsFailure() const;
  bool building() const { return _building; }
  QAbstractButton* printButton() const { return _printButton; }
  QComboBox* formatChooser() const { return _formats; }
  QToolButton* orientationSwitch() const { return _orientation; }

 signals:
  // A build finished: its pages or the failure text are shown.
  void documentShown();

 private:
  static int formatIndex(const PageFormat& format);
  void setFormat(const PageFormat& format);
  QCoro::Task<> rebuild();
  bool showPages(const QByteArray& pdf);
  void renderPage(int index);
  void renderRemaining(int generation, int next);
  QCoro::Task<> printDocument();

  PrintRequest _request;
  PageFormat _format;
  int _generation = 0;
  int _builds = 0;
  bool _building = false;
  QStackedWidget* _body = nullptr;
  QLabel* _spinner = nullptr;
  QScrollArea* _pagesArea = nullptr;
  QLabel* _failure = nullptr;
  QAbstractButton* _printButton = nullptr;
  QComboBox* _formats = nullptr;
  QToolButton* _orientation = nullptr;
  QByteArray _pdfBytes;
  std::unique_ptr<QBuffer> _pdfBuffer;
  std::unique_ptr<QPdfDocument> _document;
  QList<QLabel*> _pageLabels;
  int _renderedPages = 0;
};

}  // namespace print
