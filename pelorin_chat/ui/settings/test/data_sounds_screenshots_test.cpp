// Screenshots for people to look at, light and dark: the data section (a
// call history of twelve, a measured media cache, a sync at 3 of 10) and the
// call-end sound picker, written to $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "legacy/utils/api_date_time.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_end_sound_service.h"
#include "ui/settings/data_section.h"
#include "ui/settings/settings_root.h"
#include "ui/video_chat/call_end_sound_list.h"
#include "utils/storage/test/foundation_fixture.h"

using namespace app;

namespace {

QCoro::Task<qint64> measured() { co_return qint64(157'286'400); }

class DataAndSoundsScreenshots : public test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "data_sounds_screenshots";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  ~DataAndSoundsScreenshots() override { settings::DataSectionPorts::installed() = settings::DataSectionPorts{}; }

  static void save(QWidget& window, const QString& name) {
    const QString dir =
        qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/settings_shots"));
    QDir().mkpath(dir);
    QDeadlineTimer settle(400);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
  }
  // A window with a navigator under the theme and the English texts.
  static kit::Navigator* stage(QWidget& window, kit::Brightness brightness) {
    window.resize(560, 720);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
    auto* navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    return navigator;
  }
  static QString suffix(kit::Brightness b) {
    return b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
  }
};

TEST_F(DataAndSoundsScreenshots, DataSection) {
  vcapp::test::FakeVcAppApi api;
  api.getContactListOp.answer = [] { return vcapp::GetContactListResponse{}; };
  api.getHistoryFirstPageOp.answer = [] {
    QList<vcapp::HistoryRecord> records;
    for (int i = 0; i < 12; ++i) {
      vcapp::HistoryRecord r;
      r.kind = vcapp::HistoryRecordKind::call;
      r.date = ApiDateTime::utc(1'768'478'400'000'000 - i * 60'000'000LL);
      vcapp::Call call;
      call.roomId = QString::number(i);
      call.created = r.date;
      call.contact = vcapp::CallMember{.id = QString("u%1").arg(i), .name = QString("User %1").arg(i), .avatar = {}};
      r.call = call;
      records << r;
    }
    return vcapp::GetHistoryFirstPageResponse{.list = records};
  };
  QTemporaryDir dir;
  AtomicFileWriter writer;
  AppRepository repository{*prefs, nullptr, dir.path(), writer};
  Observable<bool> signedIn{true};
  HistoryAndContactsProvider history{HistoryDependencies{&api, &repository, clock.get(), &signedIn, {}}};
  Observable<std::optional<HistorySyncStatus>> status{HistorySyncStatus{.running = true, .chatsDone = 3, .chatsTotal = 10}};
  settings::DataSectionPorts& p = settings::DataSectionPorts::installed();
  p.history = [&history] { return &history; };
  p.mediaCacheSize = [] { return measured(); };
  p.historySyncStatus = &status;
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    QWidget window;
    kit::Navigator* navigator = stage(window, b);
    navigator->push(new kit::PageRoute(
        [](QWidget* c) { return new settings::SettingsSectionScreen(SettingsSection::data, c); }));
    window.show();
    save(window, QStringLiteral("settings_data_section") + suffix(b));
    auto* row = window.findChild<settings::HistoryRow*>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->count(), 12);
  }
}

TEST_F(DataAndSoundsScreenshots, CallEndSoundPicker) {
  CallEndSoundService service([this]() -> PreferenceStore& { return *prefs; });
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    QWidget window;
    kit::Navigator* navigator = stage(window, b);
    // A page below it: the picker shows its back button.
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    navigator->push(new kit::PageRoute([&service](QWidget* c) -> QWidget* {
      const AppLocalizations l10n = lookupAppLocalizations(AppLocale::fromName(u"en"));
      return new SoundPickerScreen(l10n.callEndSoundTitle(), new CallEndSoundList(l10n, service), c);
    }));
    window.show();
    save(window, QStringLiteral("settings_call_end_sound_picker") + suffix(b));
    EXPECT_EQ(window.findChildren<CallEndSoundList*>().size(), 1);
  }
}

}  // namespace
