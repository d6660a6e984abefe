// Test helper: saves the drafts document through the preference file in a
// loop, alternating two documents, until it is killed. Prints "ready" once
// the first document is on disk.

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "data/app_repository/app_repository.h"
#include "data/app_repository/test/drafts_kill_variants.h"
#include "testing/qt_test_support.h"

using namespace app;

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);
  if (argc < 2) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  auto prefs = JsonFilePreferenceStore::open(path, AtomicFileWriter::shared());
  AppRepository repository(*prefs, nullptr, QFileInfo(path).absolutePath(), AtomicFileWriter::shared());
  const QMap<QString, ChatDraft> documents[2] = {test::killTestDrafts(0), test::killTestDrafts(1)};
  testing_support::runTask(repository.saveDrafts(documents[0]));
  AtomicFileWriter::shared().flushAll();
  std::printf("ready\n");
  std::fflush(stdout);
  for (int n = 1;; ++n) testing_support::runTask(repository.saveDrafts(documents[n % 2]));
}
