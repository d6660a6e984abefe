// A draft save on the UI thread: the composer's content built into a draft
// (text with two mentions, a reply) and handed to the controller of a store
// of 200 chats and 50,000 messages with 50 drafts, which publishes its state
// and hands the drafts document to the preference file; timed up to the point
// where the call first waits (the file write runs on the writer's worker);
// under 0.2 ms.

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/composer/composer_drafts.h"

namespace {

using namespace app;

void DraftSaveUiThread(benchmark::State& state) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  auto prefs = JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("preferences.json")), AtomicFileWriter::shared());
  AppRepository repository(*prefs, nullptr, dir.path(), AtomicFileWriter::shared());
  AppData stored = bench_store::storeOf200Chats();
  for (int i = 0; i < 50; ++i) {
    stored.drafts.insert(QStringLiteral("chat-%1").arg(i), ChatDraft{.text = QStringLiteral("an unsent line in chat %1").arg(i)});
  }
  testing_support::runTask(repository.saveCache(stored));
  testing_support::runTask(repository.saveDrafts(stored.drafts));
  vcapp::test::FakeVcAppApi api;
  PresentActivation auth;
  testing_support::FakeClock clock;
  AppControllerDeps deps;
  deps.api = &api;
  deps.repository = &repository;
  deps.clock = &clock;
  deps.auth = &auth;
  AppController controller(deps);
  testing_support::runTask(controller.init());
  ChatScreenFields fields;
  fields.chatId = QStringLiteral("chat-3");
  ChatMessageFields reply;
  reply.id = QStringLiteral("m-1");
  reply.chatId = fields.chatId;
  fields._replyTo = ChatMessage(reply);
  const QString text = QStringLiteral("Hi @Una and @Bo, here is the plan for tomorrow: we meet at nine and ") +
                       QString(200, QChar('x'));
  const QList<ChatDraftMention> mentions{{3, 4, QStringLiteral("u1"), QStringLiteral("Una")},
                                         {12, 3, QStringLiteral("u2"), QStringLiteral("Bo")}};
  int n = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    ChatDraft draft = composer::buildComposerDraft(text + QString::number(++n), mentions, fields);
    QCoro::Task<> saving = controller.setDraft(fields.chatId, std::move(draft));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    testing_support::runTask(std::move(saving));
  }
}
BENCHMARK(DraftSaveUiThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
