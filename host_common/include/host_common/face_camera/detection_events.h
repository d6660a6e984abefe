#pragma once
// The maps of the detection event channel: the stream state, the QR codes of
// one decoding and the face analysis of one frame. Numbers are doubles, a
// point is a list [x, y] of two doubles, a point list a list of points; each
// optional group of the face map is there whole or not at all.

#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "host_common/face/face_analysis_steps.h"

namespace host {

// {"noStream": noStream}
engine::EncodableValue StreamStateEvent(bool noStream);
// {"qr": [texts...]}, in the decoder's order.
engine::EncodableValue QrCodesEvent(const std::vector<std::string>& texts);
// One list [x, y] per (x, y) pair of the sequence, in order.
engine::EncodableValue PointListValue(const std::vector<float>& pairs);
// The face map of one analysed frame: without a face only "faceDetected"
// (and the hand points when a hand was found).
engine::EncodableValue BuildFaceDetectionEvent(const FaceFrameResult& result);

}  // namespace host
