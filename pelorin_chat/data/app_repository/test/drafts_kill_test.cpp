// The drafts document saved through the preference file and killed at
// random moments: the file left behind always loads, with one of the two
// documents whole.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "data/app_repository/app_repository.h"
#include "data/app_repository/test/drafts_kill_variants.h"
#include "testing/qt_test_support.h"

using namespace app;

// Each round starts a writer process on the same path, kills it after a random delay, then reads
// the file back through a fresh store and repository. The directory outlives the loop, so later
// rounds start from whatever the previous kill left.
TEST(DraftsKill, TheDraftsDocumentAlwaysLoadsAfterAKill) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("preferences.json"));
  const QMap<QString, ChatDraft> documents[2] = {test::killTestDrafts(0), test::killTestDrafts(1)};
  QRandomGenerator random(QRandomGenerator::global()->generate());
  for (int round = 0; round < 12; ++round) {
    QProcess child;
    child.start(QStringLiteral(DRAFTS_WRITER_CHILD), {path});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForReadyRead(20000));
    ASSERT_EQ(child.readLine().trimmed(), "ready");
    // The delay is 5 to 249 ms, as the upper bound is exclusive, and counts from the ready line,
    // so slow process start-up does not use it up.
    QThread::msleep(random.bounded(5, 250));
    child.kill();
    // The child must be gone before the file is opened, or it could still be changing during the
    // read.
    child.waitForFinished();

    auto prefs = JsonFilePreferenceStore::open(path, AtomicFileWriter::shared());
    ASSERT_TRUE(prefs->contains(AppRepository::kDraftsKey)) << "round " << round;
    AppRepository repository(*prefs, nullptr, dir.path(), AtomicFileWriter::shared());
    const AppData data = testing_support::runTask(repository.loadCache());
    // Either document passes because the kill may land on any write; a mix of the two fails.
    EXPECT_TRUE(data.drafts == documents[0] || data.drafts == documents[1])
        << "round " << round << ": " << data.drafts.size() << " drafts";
  }
}
