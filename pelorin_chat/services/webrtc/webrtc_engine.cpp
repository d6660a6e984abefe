#include "services/webrtc/webrtc_engine.h"

namespace app::webrtc {

QString stateName(PeerConnectionState state) {
  switch (state) {
    case PeerConnectionState::New: return QStringLiteral("new");
    case PeerConnectionState::Connecting: return QStringLiteral("connecting");
    case PeerConnectionState::Connected: return QStringLiteral("connected");
    case PeerConnectionState::Disconnected: return QStringLiteral("disconnected");
    case PeerConnectionState::Failed: return QStringLiteral("failed");
    case PeerConnectionState::Closed: return QStringLiteral("closed");
  }
  return QStringLiteral("new");
}

QString stateName(IceConnectionState state) {
  switch (state) {
    case IceConnectionState::New: return QStringLiteral("new");
    case IceConnectionState::Checking: return QStringLiteral("checking");
    case IceConnectionState::Connected: return QStringLiteral("connected");
    case IceConnectionState::Completed: return QStringLiteral("completed");
    case IceConnectionState::Failed: return QStringLiteral("failed");
    case IceConnectionState::Disconnected: return QStringLiteral("disconnected");
    case IceConnectionState::Closed: return QStringLiteral("closed");
  }
  return QStringLiteral("new");
}

}  // namespace app::webrtc
