// The secret backend over QtKeychain.

#include <memory>
#include <QFuture>
#include <QPromise>
#include <qcorofuture.h>
#include <qt6keychain/keychain.h>

#include "utils/storage/secure_storage.h"

namespace app {
namespace {

// Deletes through the event loop, so a job that leaves scope during its own finished signal is not
// destroyed while still emitting.
struct JobDeleter {
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

// Access denied, by the system or by the user, counts as locked, which SecureStorageImpl may
// answer from its copy. AccessDenied is number 4 in QtKeychain and gives the code keychain_4.
SecretStoreError toError(const QKeychain::Job& job) {
  using namespace QKeychain;
  const auto kind = job.error() == AccessDenied || job.error() == AccessDeniedByUser
                        ? SecretStoreError::Kind::locked
                        : SecretStoreError::Kind::other;
  return SecretStoreError(kind, QStringLiteral("keychain_%1").arg(int(job.error())), job.errorString());
}

template <typename J>
JobPtr<J> makeJob(const QString& service, const QString& key) {
  JobPtr<J> job(new J(service));
  // A QtKeychain job deletes itself after finishing by default; that could free it before its
  // error and text are read, and JobPtr would delete it again.
  job->setAutoDelete(false);
  job->setKey(key);
  return job;
}

// Starts the job and completes when it has finished (connected before the
// start, so an early finish is not missed).
QCoro::Task<> run(QKeychain::Job* job) {
  // QPromise can only be moved; the shared pointer lets the connected lambda be copied and keeps
  // the promise alive until the signal.
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> finished = promise->future();
  promise->start();
  QObject::connect(job, &QKeychain::Job::finished, job, [promise] { promise->finish(); });
  job->start();
  co_await finished;
}

class KeychainBackend : public SecretBackend {
 public:
  explicit KeychainBackend(QString service) : _service(std::move(service)) {}

  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    // A missing entry is an ordinary empty result; other errors throw.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw toError(*job);
    co_return job->textData();
  }

  QCoro::Task<> write(QString key, QString value) override {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) throw toError(*job);
  }

  QCoro::Task<> remove(QString key) override {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    // Removing what is already gone succeeds, so a deletion can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) throw toError(*job);
  }

 private:
  QString _service;
};

}  // namespace

std::shared_ptr<SecretBackend> makeKeychainBackend(const QString& service) {
  return std::make_shared<KeychainBackend>(service);
}

}  // namespace app
