#pragma once
// The engine's view controller on Qt: starts the engine for a client size and a
// project, loads the application code and hands it the view to fill.

#include <QLibrary>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "engine/app_entry.h"
#include "engine/engine_core.h"
#include "engine/engine_project.h"
#include "engine_qt/qt_task_runner.h"

class QScreen;

namespace engine {

// The widget the application's root view lives in. It reports rendered frames
// to the engine.
class EngineView : public QWidget {
  Q_OBJECT
 public:
  explicit EngineView(QWidget* parent = nullptr);
  void setFrameSink(std::function<void()> sink) { _frameSink = std::move(sink); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> _frameSink;
};

class ViewController {
 public:
  // Width and height are physical pixels. When the application cannot be
  // loaded or started, engine() and view() are null and error() says why.
  ViewController(int width, int height, const EngineProject& project, const std::string& programFolder);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  EngineCore* engine() { return _engine.get(); }
  EngineView* view() { return _view; }
  const QString& error() const { return _error; }

  std::optional<intptr_t> HandleTopLevelWindowProc(const WindowMessage& message);
  void ReloadSystemFonts();
  void SetNextFrameCallback(std::function<void()> callback);
  // Renders the view once, also while its window is still hidden, so the
  // first frame can be reported before the window is shown.
  void ForceRedraw();

  static int GetDpiForMonitor(const QScreen* screen);

 private:
  bool startApplication(const EngineProject& project, const std::string& programFolder);

  std::unique_ptr<QtTaskRunner> _runner;
  EngineView* _view = nullptr;  // owned; its window parent may take it over
  QPointer<QWidget> _ownedView;
  std::unique_ptr<EngineCore> _engine;
  AppEntryContext _context;
  QLibrary _appLibrary;
  QString _error;
};

}  // namespace engine
