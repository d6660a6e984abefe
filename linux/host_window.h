#pragma once
// The host's main window on Linux: owns the engine view controller and the
// host-side plug-ins, shows itself at the engine's first frame.

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <memory>

#include "engine/engine_project.h"
#include "engine_qt/view_controller.h"
#include "host_common/face_camera_plugin.h"
#include "host_common/share_payload.h"

namespace host {

// One fixed name shared by all instances (part of the single-instance key).
inline constexpr char kWindowClassName[] = "PELORIN_CHAT_HOST_WINDOW";

class LinuxHostChannels;
class SingleInstance;

class HostWindow : public QWidget {
  Q_OBJECT
 public:
  HostWindow(engine::EngineProject project, std::string programFolder);
  ~HostWindow() override;

  // Creates the engine, the plug-ins and the channels; the window stays hidden
  // until the first frame. Origin and size are logical (96 dpi) units.
  bool create(const QString& title, QPoint origin, QSize size);

  // Offers a share payload from a second instance as a copy-data message.
  void deliverSharePayload(const QByteArray& payload);
  // Offers the link of a second start to the deep-link plug-in the same way.
  void deliverDeepLink(const std::string& link);
  // Brings the window to the front (a second start without a payload).
  void bringToFront();
  // Takes every later start's hand-off: its share payload goes to the share
  // receiver, else its link to the deep-link plug-in; then the window comes
  // to the front.
  void acceptHandOffs(SingleInstance& instance);

  engine::ViewController* viewController() { return _controller.get(); }
  LinuxHostChannels* hostChannels() { return _channels.get(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;  // a desktop theme change re-applies the system title bar

 private:
  void offerCopyData(uintptr_t id, const void* data, uint32_t size);

  engine::EngineProject _project;
  std::string _programFolder;
  std::unique_ptr<engine::ViewController> _controller;
  std::unique_ptr<FaceCameraPlugin> _faceCamera;
  std::unique_ptr<LinuxHostChannels> _channels;
};

}  // namespace host
