// A minimal application for the engine's own tests: fills the view with a
// label and answers "ping" on the channel "test/app" from the application side.

#include <QLabel>
#include <memory>

#include "engine/app_entry.h"
#include "engine/method_channel.h"

namespace {
std::unique_ptr<engine::MethodChannel> channel;
}

extern "C" Q_DECL_EXPORT int pelorin_app_main(engine::AppEntryContext* context) {
  auto* root = new QLabel(QStringLiteral("test application"), static_cast<QWidget*>(context->rootView));
  root->setObjectName(QStringLiteral("TestAppRoot"));
  channel = std::make_unique<engine::MethodChannel>(*context->messenger, "test/app");
  std::vector<std::string> args = context->arguments;
  channel->SetMethodCallHandler([args](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method != "ping") return result->NotImplemented();
    engine::EncodableList list;
    for (const auto& a : args) list.emplace_back(a);
    result->Success(engine::EncodableValue(list));
  });
  context->shutdown = [] { channel.reset(); };
  return 0;
}
