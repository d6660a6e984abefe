#pragma once
// webrtcbin 1.22's statistics in W3C shape: it gives every RTP stream the
// same kind under bundle (the kind is told by SSRC here), has no
// framesDecoded or frame size for inbound video (counted on the decoder's
// pad), types the local candidate's report "remote-candidate" and the
// remote one's "local-candidate" (taken back by the pair's ids, which are
// right), and gives pairs as ids only (the pair of a connected transport is
// the nominated, succeeded one).

#include <QHash>
#include <QList>
#include <atomic>
#include <memory>

#include "services/webrtc/webrtc_engine.h"

namespace app::webrtc::gstengine {

struct SsrcFacts {
  QString kind;
  qint64 framesDecoded = -1;  // -1: not counted (outbound, audio)
  int width = 0;
  int height = 0;
};

void shapeStats(QList<StatsReport>& reports, const QHash<quint32, SsrcFacts>& bySsrc, bool iceConnected);

// "packets-received" -> "packetsReceived".
QString camelCase(const QString& name);

}  // namespace app::webrtc::gstengine
