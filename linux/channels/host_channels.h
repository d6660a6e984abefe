#pragma once
// The Linux host's own channels, installed in the main window's order: store
// update, window theme, system information, (the face camera, installed by
// the window), video poster. Destroyed in reverse order, before the engine.

#include <QWidget>
#include <functional>
#include <memory>

#include "engine/engine_core.h"
#include "host_common/store_update_channel.h"
#include "host_common/system_info_channel.h"
#include "host_common/video_poster_channel.h"
#include "host_common/window_theme_channel.h"
#include "linux_system_info.h"
#include "title_bar_theme.h"

namespace host {

class LinuxHostChannels {
 public:
  LinuxHostChannels(QWidget* window, engine::EngineCore& engine, const std::function<void()>& installFaceCamera);
  ~LinuxHostChannels();

  TitleBarTheme& titleBar() { return _titleBar; }

 private:
  TitleBarTheme _titleBar;
  LinuxSystemInfo _systemInfo;
  std::unique_ptr<StoreUpdateChannel> _storeUpdate;
  std::unique_ptr<WindowThemeChannel> _theme;
  std::unique_ptr<SystemInfoChannel> _systemInfoChannel;
  std::unique_ptr<VideoPosterChannel> _poster;
};

}  // namespace host
