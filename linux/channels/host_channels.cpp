/*
 * Connects each channel to the engine's messenger and to its backend or window helper, and takes
 * the channels down one by one in reverse.
 */
#include "host_channels.h"

#include "ffmpeg_poster_extractor.h"
#include "linux_store_backend.h"

namespace host {

LinuxHostChannels::LinuxHostChannels(QWidget* window, engine::EngineCore& engine,
                                     const std::function<void()>& installFaceCamera)
    : _titleBar(window), _systemInfo(window) {
  engine::BinaryMessenger& messenger = engine.messenger();
  _storeUpdate = std::make_unique<StoreUpdateChannel>(messenger, std::make_unique<NoStoreBackend>(),
                                                      std::make_unique<TaskRunnerDispatcher>(engine.taskRunner()));
  _theme = std::make_unique<WindowThemeChannel>(messenger, _titleBar);
  _systemInfoChannel = std::make_unique<SystemInfoChannel>(messenger, _systemInfo);
  // Called at this point to keep its place in the order; an empty function would throw if called.
  if (installFaceCamera) installFaceCamera();
  _poster = std::make_unique<VideoPosterChannel>(messenger, std::make_shared<FfmpegPosterExtractor>(),
                                                 std::make_unique<TaskRunnerDispatcher>(engine.taskRunner()));
}

// The members are destroyed after this body, so _titleBar and _systemInfo still exist while the
// channels go.
LinuxHostChannels::~LinuxHostChannels() {
  _poster.reset();
  _systemInfoChannel.reset();
  _theme.reset();
  _storeUpdate.reset();
}

}  // namespace host
