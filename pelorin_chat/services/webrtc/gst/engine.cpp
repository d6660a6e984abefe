/*
 * Puts the GStreamer parts behind the Engine interface. One AudioOutput is handed to the media
 * devices and to each peer connection, so that choosing an output and playing remote audio work on
 * the same object.
 */
#include "services/webrtc/gst_webrtc_engine.h"

#include "services/webrtc/gst/media_devices.h"
#include "services/webrtc/gst/peer_connection.h"
#include "services/webrtc/gst/video_renderer.h"

namespace app::webrtc {

namespace {

class GstEngine : public Engine {
 public:
  GstEngine() : _output(std::make_shared<gstengine::AudioOutput>()), _devices(_output) {}

  MediaDevices& mediaDevices() override { return _devices; }

  QCoro::Task<PeerConnectionPtr> createPeerConnection(PeerConnectionConfiguration configuration) override {
    auto connection = std::make_shared<gstengine::PeerConnectionImpl>(std::move(configuration), _output);
    QString error;
    // The connection is handed out only once started; otherwise it is dropped and the caller gets
    // the error text.
    if (!connection->start(&error)) throw EngineError(error);
    co_return connection;
  }

  RendererPtr createRenderer() override { return std::make_shared<gstengine::VideoRendererImpl>(); }
  StreamPtr createLocalMediaStream(const QString& label) override { return std::make_shared<gstengine::Stream>(label); }

 private:
  // Declared before _devices, whose constructor takes it.
  std::shared_ptr<gstengine::AudioOutput> _output;
  gstengine::MediaDevicesImpl _devices;
};

}  // namespace

std::unique_ptr<Engine> makeGstEngine() { return std::make_unique<GstEngine>(); }

}  // namespace app::webrtc
