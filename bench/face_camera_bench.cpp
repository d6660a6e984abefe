// Face camera: the frame hand-over and the event delivery.
//   BM_PublishAndFetch: one 1280x720 frame published to the preview and
//     detection buffers by the capture side, then fetched by the engine
//     through the texture registrar (target: under 1 ms). It counts the
//     allocations of frame-sized storage after the first frames
//     ("pixel_allocations", target 0: steady streaming allocates none).
//   BM_EventDelivery: one event queued and delivered to the listener on the
//     platform thread through the marshal and the messenger (target: under 15 us).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/engine_core.h"
#include "engine/event_channel.h"
#include "host_common/face_camera/frame_conversion.h"
#include "host_common/face_camera/png_encoder.h"
#include "host_common/face_camera_plugin.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;
std::atomic<long> gFrameSizedNews{0};

}  // namespace

void* operator new(size_t size) {
  if (size >= kFrameBytes / 2) gFrameSizedNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace host {

// Drives the capture side's hand-over without a camera thread.
class FaceCameraCoreProbe {
 public:
  static void RegisterTexture(FaceCameraCore& core) { core.EnsureTexture(); }
  static void Publish(FaceCameraCore& core, std::vector<uint8_t>& frame) { core.PublishFrame(frame, kWidth, kHeight); }
};

}  // namespace host

namespace {

host::FaceCameraEnvironment QuietEnvironment(engine::TaskRunner& runner) {
  host::FaceCameraEnvironment environment;
  environment.modelsFolder = "no-models-here";
  environment.makeMarshal = [&runner] { return std::make_unique<host::TaskRunnerFaceCameraMarshal>(runner); };
  return environment;
}

void BM_PublishAndFetch(benchmark::State& state) {
  engine::QueueTaskRunner runner;
  engine::EngineCore engine(runner, nullptr);
  host::FaceCameraPlugin plugin(engine.GetRegistrarForPlugin(host::kFaceCameraChannel), QuietEnvironment(runner));
  host::FaceCameraCore& core = plugin.core();
  host::FaceCameraCoreProbe::RegisterTexture(core);
  engine::TextureRegistrar& textures = engine.textureRegistrar();
  std::vector<uint8_t> frame(kFrameBytes, 0x40), out;
  size_t w = 0, h = 0;
  for (int warm = 0; warm < 3; ++warm) {  // the buffers take their size once
    host::FaceCameraCoreProbe::Publish(core, frame);
    frame.resize(kFrameBytes);
    textures.CopyFrame(core.texture_id(), 0, 0, out, w, h);
  }
  const long before = gFrameSizedNews.load();
  for (auto _ : state) {
    frame[0] = static_cast<uint8_t>(state.iterations());  // a capture writes the next frame into its buffer
    host::FaceCameraCoreProbe::Publish(core, frame);
    if (!textures.CopyFrame(core.texture_id(), 0, 0, out, w, h)) state.SkipWithError("no frame");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixel_allocations"] = static_cast<double>(gFrameSizedNews.load() - before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes) * 2);
}
BENCHMARK(BM_PublishAndFetch)->Unit(benchmark::kMicrosecond);

void BM_EventDelivery(benchmark::State& state) {
  engine::QueueTaskRunner runner;
  engine::EngineCore engine(runner, nullptr);
  host::FaceCameraPlugin plugin(engine.GetRegistrarForPlugin(host::kFaceCameraChannel), QuietEnvironment(runner));
  engine::EventStreamListener listener(engine.applicationMessenger(), host::kFaceCameraDetectionsChannel);
  long received = 0;
  listener.Listen(engine::EncodableValue(), [&](const engine::EncodableValue&) { ++received; });
  runner.RunPending();
  for (auto _ : state) {
    plugin.core().QueueStreamStateEvent(false);
    runner.RunPending();
  }
  if (received != static_cast<long>(state.iterations())) state.SkipWithError("an event was not delivered");
}
BENCHMARK(BM_EventDelivery)->Unit(benchmark::kMicrosecond);

// Camera-like BGRX rows: gradients with a little noise, `pad` bytes after each row.
std::vector<uint8_t> CameraSample(int width, int height, int pad) {
  std::vector<uint8_t> bytes(size_t(width * 4 + pad) * height);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bytes.data() + size_t(width * 4 + pad) * y;
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int(noise >> 28);
      row[x * 4] = uint8_t(x * 255 / width + n);
      row[x * 4 + 1] = uint8_t(y * 255 / height + n);
      row[x * 4 + 2] = uint8_t((x + y) * 127 / (width + height) + 64);
      row[x * 4 + 3] = 0;
    }
  }
  return bytes;
}

void BM_CaptureFrame(benchmark::State& state) {
  engine::QueueTaskRunner runner;
  engine::EngineCore engine(runner, nullptr);
  host::FaceCameraPlugin plugin(engine.GetRegistrarForPlugin(host::kFaceCameraChannel), QuietEnvironment(runner));
  host::FaceCameraCore& core = plugin.core();
  host::FaceCameraCoreProbe::RegisterTexture(core);
  constexpr int kPad = 64;
  const std::vector<uint8_t> sample = CameraSample(kWidth, kHeight, kPad);
  std::vector<uint8_t> frame(kFrameBytes);
  auto capture = [&] {
    frame.resize(kFrameBytes);
    host::ConvertBgrxToRgba(sample.data(), kWidth, kHeight, kWidth * 4 + kPad, false, frame.data());
    host::FaceCameraCoreProbe::Publish(core, frame);
  };
  for (int warm = 0; warm < 3; ++warm) capture();  // the buffers take their size once
  const long before = gFrameSizedNews.load();
  for (auto _ : state) {
    capture();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["pixel_allocations"] = static_cast<double>(gFrameSizedNews.load() - before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_CaptureFrame)->Unit(benchmark::kMicrosecond);

void BM_EncodeStillPng(benchmark::State& state) {
  constexpr int kStillWidth = 1920, kStillHeight = 1080;
  const std::vector<uint8_t> bgrx = CameraSample(kStillWidth, kStillHeight, 0);
  std::vector<uint8_t> rgba(bgrx.size());
  host::ConvertBgrxToRgba(bgrx.data(), kStillWidth, kStillHeight, kStillWidth * 4, true, rgba.data());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png = host::EncodeRgbaAsPng(rgba, kStillWidth, kStillHeight);
    if (png.empty()) state.SkipWithError("no PNG");
    bytes = png.size();
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeStillPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
