/*
 * Holds the engine's view in the program's main window and connects it to the desktop. create
 * starts the engine, then the plugins and channels that need it, and the window is shown only when
 * the first frame is ready. Later starts of the program arrive as hand-offs, whose share or link
 * is passed to the engine as a copy-data message before the window is raised.
 */
#include "host_window.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QScreen>
#include <iostream>

#include "channels/host_channels.h"
#include "host_common/register_plugins.h"
#include "linkwell/linkwell.h"
#include "single_instance.h"

namespace host {

HostWindow::HostWindow(engine::EngineProject project, std::string programFolder)
    : _project(std::move(project)), _programFolder(std::move(programFolder)) {
  setObjectName(QString::fromLatin1(kWindowClassName));
}

// The camera plugin and the channels were built on the controller's engine, so they are released
// before it.
HostWindow::~HostWindow() {
  _faceCamera.reset();
  _channels.reset();
  _controller.reset();
}

bool HostWindow::create(const QString& title, QPoint origin, QSize size) {
  // Qt widgets work in logical pixels; the platform applies the monitor's scale.
  setWindowTitle(title);
  move(origin);
  resize(size);

  _controller = std::make_unique<engine::ViewController>(size.width(), size.height(), _project, _programFolder);
  if (!_controller->engine() || !_controller->view()) {
    std::cerr << "[Host] engine failed to start: " << _controller->error().toStdString() << std::endl;
    return false;
  }
  RegisterPlugins(*_controller->engine());

  engine::EngineView* view = _controller->view();
  view->setParent(this);
  view->setGeometry(rect());
  view->show();
  view->setFocus();

  _channels = std::make_unique<LinuxHostChannels>(this, *_controller->engine(), [this] {
    engine::EngineCore& engine = *_controller->engine();
    // Released first: assigning alone would build the new plugin while the old one still exists.
    _faceCamera.reset();
    _faceCamera = std::make_unique<FaceCameraPlugin>(
        engine.GetRegistrarForPlugin(kFaceCameraChannel), ProgramFaceCameraEnvironment([&engine] {
          return std::make_unique<TaskRunnerFaceCameraMarshal>(engine.taskRunner());
        }));
  });
  _channels->titleBar().ApplySystemTheme();

  // The title bar first gets the desktop's theme; a choice the application made before this frame
  // is applied again once the window is shown.
  _controller->SetNextFrameCallback([this] {
    showNormal();
    _channels->titleBar().ApplyOverride();
    std::cout << "[Host] first frame; window shown" << std::endl;
  });
  _controller->ForceRedraw();
  return true;
}

void HostWindow::deliverSharePayload(const QByteArray& payload) {
  offerCopyData(kShareMediaCopyDataId, payload.constData(), static_cast<uint32_t>(payload.size()));
}

void HostWindow::deliverDeepLink(const std::string& link) {
  offerCopyData(linkwell::kDeepLinkCopyDataId, link.data(), static_cast<uint32_t>(link.size()));
}

// The record lives on the stack and only points at the caller's bytes, so both are valid just for
// the duration of this call. Without a controller the data is dropped.
void HostWindow::offerCopyData(uintptr_t id, const void* data, uint32_t size) {
  if (!_controller) return;
  engine::CopyDataRecord record{id, size, data};
  engine::WindowMessage message{this, engine::kCopyDataMessage, 0, reinterpret_cast<intptr_t>(&record)};
  _controller->HandleTopLevelWindowProc(message);
}

void HostWindow::bringToFront() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
  std::cout << "[Host] brought to front by a second start" << std::endl;
}

void HostWindow::acceptHandOffs(SingleInstance& instance) {
  // Passing this as the context ends the connection when the window is destroyed, so the lambda
  // cannot run on a deleted window.
  connect(&instance, &SingleInstance::handOffReceived, this, [this](const HandOff& handOff) {
    if (handOff.sharePayload) {
      deliverSharePayload(*handOff.sharePayload);
    } else {
      // Without a share, the link of the second start (a "pelorin" link from
      // the desktop's scheme handler) goes to the application.
      std::vector<std::string> arguments;
      for (const QString& argument : handOff.arguments) arguments.push_back(argument.toStdString());
      if (auto link = linkwell::LinkOfArguments(arguments)) deliverDeepLink(*link);
    }
    bringToFront();
  });
}

void HostWindow::changeEvent(QEvent* event) {
  // Events can arrive before create has made the channels, hence the check.
  if (event->type() == QEvent::ThemeChange && _channels) _channels->titleBar().ApplySystemTheme();
  QWidget::changeEvent(event);
}

void HostWindow::resizeEvent(QResizeEvent*) {
  // The view has no layout to size it, so it is fitted to the window here; the checks cover a
  // resize before the engine exists.
  if (_controller && _controller->view()) _controller->view()->setGeometry(rect());
}

}  // namespace host
