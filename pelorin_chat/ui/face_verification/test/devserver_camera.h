#pragma once
// The host camera the devserver face tests answer with: a 1280 x 720 start
// with the detector ready, the fixture's PNG as the hi-res still, nothing for
// every other call.

#include <memory>

#include "auth/test/sign_in_devserver_fixture.h"
#include "channel_testing/channel_harness.h"

namespace app {

inline void answerCamera(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
  using engine::EncodableValue;
  if (call.method == "start") {
    result->Success(EncodableValue(channel_testing::Args({{"textureId", int64_t{4}}, {"width", int32_t{1280}},
                                                          {"height", int32_t{720}}, {"detectorReady", true},
                                                          {"deviceId", "cam"}})));
  } else if (call.method == "takePicture") {
    const QByteArray png = devtest::cameraStill();
    result->Success(
        EncodableValue(channel_testing::Args({{"bytes", std::vector<uint8_t>(png.begin(), png.end())}, {"hiRes", true}})));
  } else {
    result->Success();
  }
}

}  // namespace app
