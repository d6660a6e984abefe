// Writes a signed-in profile for the start-up benchmark: the saved state of
// 200 chats with 50,000 cached messages and an activation in the secret
// store. Run it inside scripts/session_env.sh with the benchmark's profile.

#include <QCoreApplication>
#include <QDebug>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "bench_data.h"
#include "config/first_run_wipe.h"
#include "data/app_repository/app_repository.h"
#include "legacy/auth/auth_repository.h"
#include "legacy/registry/legacy_service_locator.h"
#include "legacy/registry/service_platform.h"
#include "legacy/storage/secure_storage.h"
#include "testing/qt_test_support.h"

using namespace app;

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // The host program's name: the same application-data folder.
  QCoreApplication::setApplicationName(QStringLiteral("Pelorin Chat"));
  const ServicePlatform platform = ServicePlatform::desktop();
  registerPlatformStores(platform);
  auto& prefs = LegacyServiceLocator::get<PreferenceStore>();
  auto& secure = LegacyServiceLocator::get<SecureStorage>();
  auto& simple = LegacyServiceLocator::get<SimpleStorage>();
  try {
    // Not a fresh install: the first-run wipe leaves the secrets alone.
    testing_support::runTask(prefs.setBool(FirstRunWipe::kMarkerKey, true));
    testing_support::runTask(secure.write(AuthRepositoryImpl::kSharedSecretKey, QStringLiteral("bench-shared-secret")));
    testing_support::runTask(simple.write(AuthRepositoryImpl::kAuthIdKey, QStringLiteral("100000000001")));
    AppRepository repository(prefs, &secure, platform.supportDir(), AtomicFileWriter::shared());
    AppData data = bench_data::benchData();
    data.accountId = QStringLiteral("100000000001");
    data.accountName = QStringLiteral("Bench");
    testing_support::runTask(repository.saveCache(data));
    AtomicFileWriter::shared().flushAll();
  } catch (const std::exception& e) {
    qCritical() << "startup_seed:" << e.what();
    return 1;
  }
  return 0;
}
