// Cost of the QR sign-in page on the UI thread.
// - BM_PinMessageToValidation: a hub "message" carrying the confirmation code,
//   from the handler's call (the JSON argument list as the hub delivers it)
//   to the validation request leaving for the client: the push line, the
//   payload's reading, the requestId match, the code put into the field and
//   the validation started. Target: under 5 ms.
// - BM_RenderQrCode232: the task's URL (a sign-in request link of the
//   devserver's length) as the 232 px QR code image. Target: under 3 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "ui/face_verification/qr_login_page.h"
#include "ui/people/qr_code.h"

namespace {

using app::QrLoginTask;
using app::QrLoginValidation;
using Clock = std::chrono::steady_clock;

const QString kTaskUrl = QStringLiteral("pelorin://login-request/5d0c1b7e-3f4a-4c8e-9b1d-2a6f7e8c9d01?s=devserver&r=17");

// Answers every validation with a refusal at once, so the page stays on the
// task; the time the request left is noted.
struct InstantClient : app::QrLoginApi {
  Clock::time_point requestLeft;
  int validations = 0;
  QCoro::Task<QrLoginTask> createTask() override {
    QrLoginTask t;
    t.requestId = 17;
    t.url = kTaskUrl;
    t.sessionId = QStringLiteral("S");
    t.fieldLength = 6;
    co_return t;
  }
  QCoro::Task<QrLoginValidation> validateCode(QString, qint64) override {
    requestLeft = Clock::now();
    ++validations;
    co_return QrLoginValidation{260, {}, QStringLiteral("wrong code")};
  }
  QCoro::Task<QrLoginValidation> validateReviewerCode(QString code) override {
    return validateCode(std::move(code), 0);
  }
};

struct Hub : app::QrLoginHub {
  std::function<void(const nlohmann::json&)>* handler;
  void onMessage(std::function<void(const nlohmann::json&)> h) override { *handler = std::move(h); }
  QCoro::Task<QString> start() override { co_return QString(); }
  void stop() override {}
};

void BM_PinMessageToValidation(benchmark::State& state) {
  InstantClient client;
  std::function<void(const nlohmann::json&)> handler;
  app::QrLoginPageServices s;
  s.api = &client;
  s.buildHub = [&handler](QString) -> std::unique_ptr<app::QrLoginHub> {
    auto hub = std::make_unique<Hub>();
    hub->handler = &handler;
    return hub;
  };
  s.print = [](QString) {};
  s.showError = [](QWidget*, kit::ApiErrorSheetRequest) -> QCoro::Task<> { co_return; };
  app::QrLoginPage page([](QString) {}, app::QrLoginPageDelegate::standard(), s);
  page.resize(480, 720);
  page.show();
  while (!handler) QCoreApplication::processEvents();
  int pin = 100000;
  for (auto _ : state) {
    const nlohmann::json payload = {{"what", "host-app-did-send-pin"}, {"value", std::to_string(pin++)}};
    const nlohmann::json arguments = nlohmann::json::array({payload.dump()});
    const int before = client.validations;
    const Clock::time_point start = Clock::now();
    handler(arguments);
    if (client.validations != before + 1) state.SkipWithError("the pin started no validation");
    state.SetIterationTime(std::chrono::duration<double>(client.requestLeft - start).count());
    QCoreApplication::processEvents();  // the refusal's repaint, outside the measure
  }
}
BENCHMARK(BM_PinMessageToValidation)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RenderQrCode232(benchmark::State& state) {
  for (auto _ : state) {
    QImage image = app::people::renderQrCode(kTaskUrl, 232);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_RenderQrCode232)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
