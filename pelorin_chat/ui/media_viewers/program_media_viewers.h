#pragma once
// The full-screen viewers in the running program: their ports from the
// service registry and the program's file actions, and the opens that push
// them as full-screen pages on the root navigator.

#include <optional>

#include "ui/media_viewers/media_viewer_ports.h"

namespace kit {
class Route;
}

namespace app {

MediaViewerPorts programMediaViewerPorts(QWidget* context);

kit::Route* openFullscreenImage(QWidget* context, FileMessageMeta meta, std::optional<ChatMessageActions> actions,
                                MediaViewerPorts ports);
kit::Route* openFullscreenVideo(QWidget* context, FileMessageMeta meta, std::optional<ChatMessageActions> actions,
                                MediaViewerPorts ports);

}  // namespace app
