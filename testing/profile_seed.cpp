// Prepares a profile of the program for tests and benchmarks; run it inside
// scripts/session_env.sh with that profile.
//   profile_seed --bench-state   a signed-in state of 200 chats with 50,000
//                                cached messages and an activation in the secret store
//   profile_seed --pin CODE      a PIN for the app lock
//   profile_seed --push-report N N banners held back by the notification
//                                rules, for the push-filter report

#include <QCoreApplication>
#include <QDebug>

#include "app/service_platform.h"
#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "config/first_run_wipe.h"
#include "data/app_repository/app_repository.h"
#include "legacy/auth/auth_repository.h"
#include "testing/bench_state.h"
#include "testing/qt_test_support.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/security/pin_store.h"
#include "utils/storage/secure_storage.h"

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
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype pinAt = arguments.indexOf(QStringLiteral("--pin"));
  const qsizetype reportAt = arguments.indexOf(QStringLiteral("--push-report"));
  try {
    if (pinAt > 0 && pinAt + 1 < arguments.size()) {
      testing_support::runTask(PinStore::instance().savePin(arguments[pinAt + 1]));
      AtomicFileWriter::shared().flushAll();
    }
    if (reportAt > 0 && reportAt + 1 < arguments.size()) {
      testing_support::runTask(prefs.setValue(QStringLiteral("push_filter_report_count"), arguments[reportAt + 1].toInt()));
      testing_support::runTask(prefs.setValue(QStringLiteral("push_filter_report_last"),
                                              QStringLiteral("message: muted (src=seed) chatId=chat-12")));
      AtomicFileWriter::shared().flushAll();
    }
    if (!arguments.contains(QStringLiteral("--bench-state"))) return 0;
    // Not a fresh install: the first-run wipe leaves the secrets alone.
    testing_support::runTask(prefs.setBool(FirstRunWipe::kMarkerKey, true));
    testing_support::runTask(secure.write(AuthRepositoryImpl::kSharedSecretKey, QStringLiteral("bench-shared-secret")));
    testing_support::runTask(simple.write(AuthRepositoryImpl::kAuthIdKey, QStringLiteral("100000000001")));
    AppRepository repository(prefs, &secure, platform.supportDir(), AtomicFileWriter::shared());
    AppData data = testing_support::benchData();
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
