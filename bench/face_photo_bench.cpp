// The face photo's speed on the worker: a camera still as PNG (a lit face-like
// gradient with sensor noise) normalised to the 500 x 500 JPEG, from the
// thread hand-off to the result. Targets: 1920 x 1080 under 35 ms, 3840 x 2160
// under 100 ms.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include "face_still.h"
#include "utils/face_photo_normalize.h"

namespace {

void normalising(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const app::FacePhotoNormalizeRequest request{cameraStill(width, height), QRectF(0.4, 0.3, 0.2, 0.35)};
  const app::FacePhotoConsole quiet = [](const QString&) {};
  int side = 0;
  for (auto _ : state) {
    const app::FacePhotoNormalizeResult r =
        QtConcurrent::run([&request, &quiet] { return app::normalizeFacePhotoBytes(request, quiet); }).result();
    side = r.cropSide;
    benchmark::DoNotOptimize(r.bytes.data());
  }
  state.counters["png_KB"] = double(request.bytes.size() / 1024);
  state.counters["crop"] = side;
}
BENCHMARK(normalising)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
