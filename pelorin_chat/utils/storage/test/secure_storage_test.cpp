#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "utils/storage/secure_storage_file_guard.h"
#include "utils/storage/test/foundation_fixture.h"

#include "app_log_kit/app_logger.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

using SecureStorageTest = FoundationTest;

QStringList activationLogLines() {
  QStringList out;
  for (const auto& e : appLogger().store().entries())
    if (e.label == "activation") out << e.message;
  return out;
}

TEST_F(SecureStorageTest, LockedStoreAnswersFromThisRunsCopyElseKeychainLocked) {
  runTask(secure().write("pelorin_ss", "secret-1"));
  backend->readErrors.emplace("*", lockedError());
  EXPECT_EQ(runTask(secure().read("pelorin_ss")), QString("secret-1"));
  EXPECT_THROW(runTask(secure().read("hv_ipc_token")), KeychainLockedError);
  backend->writeErrors.emplace("*", lockedError());
  EXPECT_THROW(runTask(secure().write("app_pin_hash", "x")), KeychainLockedError);
}

TEST_F(SecureStorageTest, UndecryptableValueIsDeletedAndReadsAsAbsent) {
  backend->values.insert("pelorin_ss", "garbage");
  backend->readErrors.emplace("pelorin_ss",
                              SecretStoreError(SecretStoreError::Kind::other, "E", "javax.crypto.BadPaddingException"));
  EXPECT_EQ(runTask(secure().read("pelorin_ss")), std::nullopt);
  EXPECT_FALSE(backend->values.contains("pelorin_ss"));
  backend->readErrors.clear();
  backend->readErrors.emplace("other", SecretStoreError(SecretStoreError::Kind::other, "E", "disk on fire"));
  EXPECT_THROW(runTask(secure().read("other")), SecretStoreError);
}

TEST_F(SecureStorageTest, OnlySharedSecretOperationsAreLoggedAndNeverTheValue) {
  const auto before = activationLogLines().size();
  runTask(secure().write("app_pin_hash", "HASHVALUE"));
  EXPECT_EQ(activationLogLines().size(), before);
  runTask(secure().write("pelorin_ss", "TOPSECRET42"));
  const QStringList lines = activationLogLines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.last(), "SecureStorage.write | key=pelorin_ss, valueLen=11");
  runTask(secure().read("pelorin_ss"));
  EXPECT_EQ(activationLogLines().last(), "SecureStorage.read | key=pelorin_ss, found=true, len=11");
  for (const auto& e : appLogger().store().entries()) EXPECT_FALSE(e.text().contains("TOPSECRET42"));
}

}  // namespace

namespace {

// A store whose data file holds one value; an empty value deletes the file
// (the platform removes the file of a store whose last key went).
struct GuardedStore {
  GuardedStore() : dataFile(QDir(dir.path()).filePath(QStringLiteral("store.dat"))) {
    testing_support::ensureCoreApp();
  }
  QString backupFile() const { return dataFile + QStringLiteral(".bak"); }
  SecureStorageFileGuard::WriteOp writeOp(QByteArray value) {
    return [this, value]() -> QCoro::Task<> {
      if (value.isEmpty()) {
        QFile::remove(dataFile);
      } else {
        QFile file(dataFile);
        file.open(QIODevice::WriteOnly);
        file.write(value);
      }
      return nothingToDo();
    };
  }
  // Fails when the data file is missing, like a store that cannot open it.
  SecureStorageFileGuard::ReadOp readOp() {
    return [this]() -> QCoro::Task<std::optional<QString>> {
      ++reads;
      QFile file(dataFile);
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("data file missing");
      const QString value = QString::fromUtf8(file.readAll());
      return [](QString v) -> QCoro::Task<std::optional<QString>> { co_return v; }(value);
    };
  }
  QByteArray contents(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  QString dataFile;
  QStringList notes;
  SecureStorageFileGuard guard{[this](const QString& note) { notes << note; }, dataFile};
  int reads = 0;
};

TEST(SecureStorageFileGuardTest, WriteKeepsACopyThatRestoresTheDataFileWhenItIsGone) {
  GuardedStore store;
  runTask(store.guard.write(store.writeOp("secret v1")));
  EXPECT_EQ(store.contents(store.backupFile()), "secret v1");
  EXPECT_EQ(QDir(store.dir.path()).entryList(QDir::Files), (QStringList{"store.dat", "store.dat.bak"}));

  QFile::remove(store.dataFile);
  EXPECT_EQ(runTask(store.guard.read(store.readOp())), QStringLiteral("secret v1"));
  EXPECT_EQ(store.reads, 2);
  EXPECT_EQ(store.notes, QStringList{"secure storage restored from backup after: data file missing"});
}

TEST(SecureStorageFileGuardTest, ReadFailingWhileTheDataFileExistsIsNotRetriedAndAReadMakesAMissingBackup) {
  GuardedStore store;
  AtomicFileWriter::writeNow(store.dataFile, "secret v1");
  EXPECT_EQ(runTask(store.guard.read(store.readOp())), QStringLiteral("secret v1"));
  EXPECT_EQ(store.contents(store.backupFile()), "secret v1");

  int reads = 0;
  SecureStorageFileGuard::ReadOp failing = [&reads]() -> QCoro::Task<std::optional<QString>> {
    ++reads;
    throw std::runtime_error("store is busy");
  };
  EXPECT_THROW(runTask(store.guard.read(failing)), std::runtime_error);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(store.notes.isEmpty());
  EXPECT_EQ(store.contents(store.dataFile), "secret v1");
}

// A write of a new value and the wipe of the last key, started together: the
// wipe's backup (deleting the copy) runs after the older one, so a later read
// of the gone file finds no copy to bring the wiped value back from.
TEST(SecureStorageFileGuardTest, AWipeOfEveryKeyIsNeverUndoneByALaterRestore) {
  GuardedStore store;
  runTask(store.guard.write(store.writeOp("secret v1")));
  QCoro::Task<> changing = store.guard.write(store.writeOp("secret v2"));
  QCoro::Task<> wiping = store.guard.write(store.writeOp({}));
  runTask(std::move(changing));
  runTask(std::move(wiping));
  EXPECT_FALSE(QFile::exists(store.dataFile));
  EXPECT_FALSE(QFile::exists(store.backupFile()));

  // (The first backup may have found the file gone while copying it: a
  // failed backup is only noted.)
  store.notes.clear();
  EXPECT_THROW(runTask(store.guard.read(store.readOp())), std::runtime_error);
  EXPECT_EQ(store.reads, 1);
  EXPECT_FALSE(QFile::exists(store.dataFile));
  EXPECT_EQ(store.notes, QStringList{"secure storage read failed, .dat gone, no backup: data file missing"});
  // A read that finds the store empty keeps it so: no copy of a file that is gone.
  SecureStorageFileGuard::ReadOp empty = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  EXPECT_EQ(runTask(store.guard.read(empty)), std::nullopt);
  EXPECT_FALSE(QFile::exists(store.backupFile()));
}

}  // namespace
