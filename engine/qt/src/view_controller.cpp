/*
 * Hosts an application library inside a Qt widget and ties that widget to the engine. The
 * constructor builds the task runner, the view and the engine in that order, then startApplication
 * loads the library and calls its entry point with a context holding the engine's messenger,
 * textures and the view. Paint events travel through the view's frame sink to the engine as
 * rendered frames. Teardown runs the other way: application first, then its widgets, the engine
 * and the view.
 */
#include "engine_qt/view_controller.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPixmap>
#include <QScreen>

namespace engine {

EngineView::EngineView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("EngineView"));
  setFocusPolicy(Qt::StrongFocus);
}

void EngineView::paintEvent(QPaintEvent*) {
  if (_frameSink) _frameSink();
}

void EngineView::resizeEvent(QResizeEvent*) {
  // The application's root view always fills the engine view.
  for (QObject* child : children()) {
    // Children that are windows, such as dialogs, keep their own geometry.
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
      widget->setGeometry(rect());
    }
  }
}

ViewController::ViewController(int width, int height, const EngineProject& project, const std::string& programFolder)
    : _runner(std::make_unique<QtTaskRunner>()) {
  _view = new EngineView();
  // The QPointer turns null if a parent window deletes the view first, which makes the later
  // delete harmless.
  _ownedView = _view;
  _view->resize(width, height);
  _engine = std::make_unique<EngineCore>(*_runner, _view);
  _view->setFrameSink([this] {
    if (_engine) _engine->OnFrameRendered();
  });
  // On failure the sink is cleared before the engine goes, and both accessors then return null
  // while _error keeps the reason.
  if (!startApplication(project, programFolder)) {
    _view->setFrameSink(nullptr);
    _engine.reset();
    delete _ownedView.data();
    _view = nullptr;
  }
}

ViewController::~ViewController() {
  // Runs while the engine is alive, so the application can release channels that use its
  // messenger.
  if (_context.shutdown) _context.shutdown();
  if (_view) _view->setFrameSink(nullptr);
  // The application's widgets go before the plug-ins and channels they use.
  if (_ownedView) {
    // Direct children are enough, since each deletes its own descendants. Deleting from this
    // separate list avoids walking the view's child list while it shrinks.
    const auto children = _ownedView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
  }
  _engine.reset();
  delete _ownedView.data();
  // The application library stays loaded: Qt metadata in it may still be referenced.
}

bool ViewController::startApplication(const EngineProject& project, const std::string& programFolder) {
  _appLibrary.setFileName(QString::fromStdString(ResolveProjectPath(project.appCodePath, programFolder)));
  if (!_appLibrary.load()) {
    _error = _appLibrary.errorString();
    return false;
  }
  std::string entryName = project.entryPointName.empty() ? kDefaultAppEntryPoint : project.entryPointName;
  auto entry = reinterpret_cast<AppEntryPoint>(_appLibrary.resolve(entryName.c_str()));
  if (!entry) {
    _error = QStringLiteral("entry point %1 not found").arg(QString::fromStdString(entryName));
    return false;
  }
  // The context is a member because the entry point stores its shutdown callback there for the
  // destructor.
  _context.messenger = &_engine->applicationMessenger();
  _context.textures = &_engine->textureRegistrar();
  _context.arguments = project.entryPointArguments;
  _context.assetsPath = ResolveProjectPath(project.assetsPath, programFolder);
  _context.rootView = _view;
  int rc = entry(&_context);
  if (rc != 0) {
    _error = QStringLiteral("application entry point returned %1").arg(rc);
    return false;
  }
  return true;
}

std::optional<intptr_t> ViewController::HandleTopLevelWindowProc(const WindowMessage& message) {
  if (!_engine) return std::nullopt;
  return _engine->HandleTopLevelWindowProc(message);
}

void ViewController::ReloadSystemFonts() {
  // Qt picks up font changes itself; re-polishing makes widgets re-read them.
  if (_view) {
    QApplication::setFont(QApplication::font());
    _view->update();
  }
}

void ViewController::SetNextFrameCallback(std::function<void()> callback) {
  if (_engine) _engine->SetNextFrameCallback(std::move(callback));
}

void ViewController::ForceRedraw() {
  if (!_view) return;
  if (_view->isVisible()) {
    _view->update();
    return;
  }
  // A hidden widget gets no paint events: render it off screen once, after the
  // event loop has run, and report that frame.
  QPointer<EngineView> view = _view;
  // Destroying the runner deletes the object the task is queued on, which discards the task, so
  // `this` is still valid when it runs.
  _runner->PostTask([this, view] {
    if (!view || !_engine) return;
    QPixmap frame(view->size());
    view->render(&frame);
    _engine->OnFrameRendered();
  });
}

int ViewController::GetDpiForMonitor(const QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  // A ratio of 1.5 gives 144.
  return qRound(96.0 * screen->devicePixelRatio());
}

}  // namespace engine
