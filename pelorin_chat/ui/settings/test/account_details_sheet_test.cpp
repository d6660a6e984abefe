// The account sheet offscreen over recording ports: one sheet at a time, the
// rename's refusals, a dropped set taking its image, the settings chip, the
// avatar source's delete entry, sign-out's return to the first route even
// when it fails, the open sheet following the state; and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/file_drop_target.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/account_details_sheet.h"
#include "ui/shell/shell_slots.h"

namespace {

using app::settings::AccountDetailsContent;
using app::settings::AccountSheetPorts;
using app::test::waitFor;

// Sets the flag only after the sheet's own task has finished, so a true value means the sheet call
// has returned. The flag must outlive the coroutine, which writes through the pointer.
QCoro::Task<> openSheet(QWidget* context, bool fromSettings, bool* done) {
  auto showing = app::settings::showAccountDetailsSheet(context, fromSettings);
  co_await showing;
  *done = true;
}

// Installs fake ports that log their calls as text in `calls`, so a test can compare both what was
// called and in which order. Tests steer the fakes through the fields, before or while the sheet
// is open.
class AccountSheetTest : public app::test::LockScreensTest {
 protected:
  AccountSheetTest() {
    kit::Motion::setReduced(true);
    app::appNavigator() = navigator;
    data.isLoggedIn = true;
    data.accountName = QStringLiteral("Bob");
    data.accountId = QStringLiteral("u-1");
    AccountSheetPorts& p = AccountSheetPorts::installed();
    p = AccountSheetPorts{};
    p.data = [this] { return data; };
    p.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      // The name change of a plain QObject stands in for the state's change signal. Passing the
      // receiver as context ends the connection when the receiver is destroyed.
      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    // The fakes are member coroutines: a coroutine is never a capturing lambda.
    p.setAccountName = [this](QString name) { return record("name " + name); };
    p.setAccountAvatar = [this](QString file) { return recordChange("avatar " + file, std::nullopt); };
    p.deleteAccountAvatar = [this] { return recordChange(QStringLiteral("delete avatar"), deleteError); };
    p.logout = [this] { return signOut(); };
    p.cropAvatar = [this](QWidget*, QString file) { return crop(file); };
    // Stands in for the source picker without showing one: it notes whether a delete action was
    // offered and runs it at once. Without one it returns a finished task that records nothing.
    p.pickAvatarSource = [this](QWidget*, std::function<QCoro::Task<>(QString)>, std::function<QCoro::Task<>()> onDelete) {
      pickerOffersDelete = bool(onDelete);
      return onDelete ? onDelete() : record(QString());
    };
    p.openSettings = [this] { calls << "settings"; };
  }
  // The sheets close while the ports are still installed. The ports are reset afterwards because
  // their lambdas hold this fixture, which is about to go.
  ~AccountSheetTest() override {
    closeAll();
    AccountSheetPorts::installed() = AccountSheetPorts{};
    app::appNavigator() = nullptr;
  }

  QCoro::Task<> record(QString call) {
    if (!call.isEmpty()) calls << call;
    co_return;
  }
  // No value means the change succeeded; a text is the error to show.
  QCoro::Task<std::optional<QString>> recordChange(QString call, std::optional<QString> error) {
    calls << call;
    co_return error;
  }
  QCoro::Task<> signOut() {
    calls << "logout";
    // The call is logged before the throw, so a failed sign-out still shows up in `calls`. The
    // exception stays in the task and reaches whoever awaits it.
    if (logoutFails) throw std::runtime_error("network down");
    co_return;
  }
  QCoro::Task<std::optional<QString>> crop(QString file) {
    calls << "crop " + QFileInfo(file).fileName();
    // A fixed result, unlike the input's name, lets a test see that the cropped file was passed on
    // and not the dropped one.
    co_return QStringLiteral("cropped.jpg");
  }

  // Qt emits objectNameChanged only when the name differs, so the counter supplies a new one each
  // time: "1", then "2".
  void publish() { notifier.setObjectName(QString::number(++epoch)); }
  AccountDetailsContent* content() const { return window.findChild<AccountDetailsContent*>(); }
  kit::AppActionChip* chipNamed(const QString& name) const {
    return window.findChild<kit::AppActionChip*>(QStringLiteral("AccountChip_") + name);
  }
  // Opens the sheet and waits for its content.
  void open(bool fromSettings = false) {
    // The flag is cleared before the start, since a reused fixture still holds true from the sheet
    // closed before.
    done = false;
    task.emplace(openSheet(home, fromSettings, &done));
    ASSERT_TRUE(waitFor([this] { return content() != nullptr; }));
  }
  void closeAll() {
    // Popping the routes starts the closing; the wait lets the sheet's open flag drop. Deferred
    // deletions are then flushed explicitly, so that content() can't find the old sheet when the
    // next one opens.
    navigator->popUntilFirst();
    waitFor([] { return !app::settings::accountDetailsSheetOpen(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Answers the confirmation sheet on top.
  void answer(bool yes) {
    // First route, account sheet and confirmation make three routes, so the wait ends at the
    // third. With an extra page below the sheet the count is already three beforehand; there the
    // confirmation must be up once the pending events have run.
    const int before = int(navigator->routes().size());
    ASSERT_TRUE(waitFor([this, before] { return navigator->routes().size() > 2 || before > 2; }));
    QApplication::processEvents();
    kit::closeRoute(navigator->current()->view(), yes);
  }
  void typeName(const QString& name) {
    // The field is searched only under the top route, so the same helper serves a rename sheet
    // that is just opening and one that stayed open after a refusal.
    ASSERT_TRUE(waitFor([this] {
      return navigator->current()->view()->findChild<kit::AppFormField*>(QStringLiteral("RenameField")) != nullptr;
    }));
    auto* field = navigator->current()->view()->findChild<kit::AppFormField*>(QStringLiteral("RenameField"));
    field->lineEdit()->setText(name);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
  }

  // The ports read this on request; after changing it under an open sheet, call publish() to
  // announce the change.
  app::AppData data;
  QObject notifier;
  int epoch = 0;
  QStringList calls;
  std::optional<QString> deleteError;
  bool logoutFails = false;
  bool pickerOffersDelete = false;
  bool done = false;
  // Holds the running sheet's task between helper calls; open() replaces it with the new one.
  std::optional<QCoro::Task<>> task;
};

TEST_F(AccountSheetTest, OneSheetAtATimeAndAgainAfterClosing) {
  open();
  const qsizetype routes = navigator->routes().size();
  bool secondDone = false;
  auto second = openSheet(home, false, &secondDone);
  // No events are processed before this check, so the second call must return at once instead of
  // waiting for the first sheet to close.
  EXPECT_TRUE(secondDone);
  QApplication::processEvents();
  EXPECT_EQ(navigator->routes().size(), routes);
  EXPECT_EQ(window.findChildren<AccountDetailsContent*>().size(), 1);

  kit::closeRoute(content());
  ASSERT_TRUE(waitFor([this] { return done; }));
  // Removes the closed sheet's content now; otherwise open() could take it for the new one and
  // stop waiting too early.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(app::settings::accountDetailsSheetOpen());
  open();
  EXPECT_EQ(navigator->routes().size(), routes);
}

TEST_F(AccountSheetTest, RenameRefusesOneCharacterAndTheSameNameWithBlanks) {
  open();
  const qsizetype withSheet = navigator->routes().size();
  chipNamed(QStringLiteral("rename"))->click();
  typeName(QStringLiteral("B"));
  EXPECT_EQ(navigator->routes().size(), withSheet + 1);  // the rename sheet stays open
  // Typed into the sheet that refused "B". Trimmed, it equals the current name, so the sheet
  // closes without calling the port.
  typeName(QStringLiteral("  Bob  "));
  ASSERT_TRUE(waitFor([this, withSheet] { return navigator->routes().size() == withSheet; }));
  QApplication::processEvents();
  EXPECT_TRUE(calls.isEmpty());

  chipNamed(QStringLiteral("rename"))->click();
  typeName(QStringLiteral(" Robert "));
  ASSERT_TRUE(waitFor([this] { return !calls.isEmpty(); }));
  // The name arrives trimmed. The fake doesn't write it back, so the account is still called Bob
  // here.
  EXPECT_EQ(calls, QStringList{"name Robert"});
}

TEST_F(AccountSheetTest, ADroppedSetTakesItsImageFile) {
  QTemporaryDir dir;
  const QString text = dir.filePath(QStringLiteral("notes.txt"));
  const QString image = dir.filePath(QStringLiteral("face.png"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
  }
  QImage pixel(4, 4, QImage::Format_ARGB32);
  pixel.fill(Qt::red);
  ASSERT_TRUE(pixel.save(image));
  const QString missing = dir.filePath(QStringLiteral("gone.png"));
  // The image comes last, so the empty path, the text file, the missing file and the folder must
  // all be skipped to reach it.
  EXPECT_EQ(AccountDetailsContent::firstDroppedImage({QString(), text, missing, dir.path(), image}), image);
  EXPECT_EQ(AccountDetailsContent::firstDroppedImage({text, missing}), QString());

  open();
  // A real drop onto the sheet: the text file first, then the image.
  auto* target = content()->findChild<app::FileDropTarget*>();
  ASSERT_TRUE(target);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(image)});
  // The enter event goes first, as in a real drag, and must already show the hint before anything
  // is dropped.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(target->hintShown());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  ASSERT_TRUE(waitFor([this] { return calls.size() == 2; })) << calls.join(',').toStdString();
  // The image is cropped first, and the crop's result is what gets stored as the avatar.
  EXPECT_EQ(calls, (QStringList{"crop face.png", "avatar cropped.jpg"}));

  calls.clear();
  // A drop without an image ends before the crop, so no port is called.
  content()->onAvatarDropped({text});
  QApplication::processEvents();
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(AccountSheetTest, TheSettingsChipOnlyOutsideTheSettings) {
  open(true);
  EXPECT_FALSE(chipNamed(QStringLiteral("settings")));
  EXPECT_TRUE(chipNamed(QStringLiteral("logout")));
  closeAll();

  open(false);
  ASSERT_TRUE(chipNamed(QStringLiteral("settings")));
  chipNamed(QStringLiteral("settings"))->click();
  // The chip also closes the sheet; once its task is done, the settings port must have run exactly
  // once.
  ASSERT_TRUE(waitFor([this] { return done; }));
  EXPECT_EQ(calls, QStringList{"settings"});
}

TEST_F(AccountSheetTest, TheDeleteEntryOnlyWithAnAvatar) {
  // A blank address counts as no avatar, just like an empty one.
  for (const QString& avatar : {QString(), QStringLiteral("   ")}) {
    data.accountAvatarUrl = avatar;
    open();
    chipNamed(QStringLiteral("avatar"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(pickerOffersDelete) << avatar.toStdString();
    closeAll();
  }

  // With an avatar: the entry asks first, and a failure shows its text in the error sheet over the account sheet.
  data.accountAvatarUrl = QStringLiteral("https://cdn.example/a.png");
  deleteError = QStringLiteral("Avatar is locked");
  open();
  const qsizetype withSheet = navigator->routes().size();
  chipNamed(QStringLiteral("avatar"))->click();
  // The fake picker runs within the click, so its note can be read without waiting.
  EXPECT_TRUE(pickerOffersDelete);
  answer(true);
  ASSERT_TRUE(waitFor([this] { return calls == QStringList{"delete avatar"}; }));
  // The confirmation has gone and the error sheet has come, which leaves one route above the
  // account sheet.
  ASSERT_TRUE(waitFor([this, withSheet] { return navigator->routes().size() == withSheet + 1; }));
  bool shownError = false;
  for (auto* label : navigator->current()->view()->findChildren<kit::StyledLabel*>()) {
    shownError = shownError || label->text() == QStringLiteral("Avatar is locked");
  }
  EXPECT_TRUE(shownError);
}

TEST_F(AccountSheetTest, SignOutReturnsToTheFirstRouteEvenWhenItFails) {
  for (bool fails : {true, false}) {
    logoutFails = fails;
    calls.clear();
    // The extra page lies between the first route and the sheet. Closing the sheet alone would
    // leave two routes, so a count of one proves the return to the first.
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    open();
    chipNamed(QStringLiteral("logout"))->click();
    answer(true);
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 1 && done; })) << fails;
    EXPECT_EQ(calls, QStringList{"logout"});
    // The overlay must be gone on the failing path as well, or it would keep covering the window.
    EXPECT_FALSE(kit::LoadingOverlay::isShown());
  }

  // Declined: nothing happens.
  calls.clear();
  open();
  chipNamed(QStringLiteral("logout"))->click();
  answer(false);
  QApplication::processEvents();
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(content());
}

TEST_F(AccountSheetTest, TheOpenSheetFollowsTheState) {
  data.accountName.clear();
  open();
  // The pointer is kept across the change: the sheet is expected to update this label in place,
  // not to build another.
  auto* name = content()->findChild<kit::StyledLabel*>(QStringLiteral("AccountName"));
  ASSERT_TRUE(name);
  EXPECT_FALSE(name->text().isEmpty());  // the placeholder
  EXPECT_TRUE(content()->findChild<QWidget*>(QStringLiteral("AccountAvatarEmpty")));

  data.accountName = QStringLiteral("Alice");
  data.accountAvatarUrl = QStringLiteral("https://cdn.example/new.png");
  publish();
  // No wait is needed: the signal is delivered directly within the same thread, so the sheet has
  // been updated when publish() returns.
  EXPECT_EQ(name->text(), QStringLiteral("Alice"));
  auto* picture = content()->findChild<kit::AsyncAvatar*>(QStringLiteral("AccountAvatarPicture"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->url(), data.accountAvatarUrl);
  EXPECT_FALSE(content()->findChild<QWidget*>(QStringLiteral("AccountAvatarEmpty")));
}

TEST_F(AccountSheetTest, TheQrIdFallsBackToTheAccountId) {
  // A separate value checks the choice alone: the account id while the QR id is empty, the QR id
  // once it is set.
  app::AppData d;
  d.accountId = QStringLiteral("u-1");
  EXPECT_EQ(app::settings::accountQrIdOf(d), QStringLiteral("u-1"));
  d.accountQrId = QStringLiteral("qr-9");
  EXPECT_EQ(app::settings::accountQrIdOf(d), QStringLiteral("qr-9"));

  QStringList shown;
  // Replaces the port for this test only, since the fixture resets the ports at its end. The third
  // recorded text is "1" when a context was passed, even though the sheet closes.
  AccountSheetPorts::installed().showQr = [&shown](QWidget* context, QString name, QString, QString qrId) {
    shown << name << qrId << QString::number(context != nullptr);
  };
  data.accountQrId = QStringLiteral("qr-9");
  open();
  chipNamed(QStringLiteral("share"))->click();
  ASSERT_TRUE(waitFor([this, &shown] { return done && !shown.isEmpty(); }));
  EXPECT_EQ(shown, (QStringList{"Bob", "qr-9", "1"}));
}

// Screenshots for people to look at, light and dark, with and without an avatar.
TEST_F(AccountSheetTest, Screenshots) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/account_shots"));
  QDir().mkpath(dir);
  QTemporaryDir own;
  kit::AvatarImageCache::Options options = kit::AvatarImageCache::defaultOptions();
  options.folder = own.filePath(QStringLiteral("cache"));
  options.ownFolders = {own.path()};
  // The image cache is shared by the whole process, so it points at a temporary folder here and
  // gets its defaults back after the last shot.
  kit::AvatarImageCache::configureShared(options);
  const QString picture = own.filePath(QStringLiteral("avatar.png"));
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(QColor(0x2E, 0x8B, 0x57));
  {
    // The painter's scope ends before the image is saved, so that painting on it has finished.
    QPainter p(&image);
    p.setBrush(QColor(0xF4, 0xD0, 0x3F));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(64, 48, 128, 128));
  }
  ASSERT_TRUE(image.save(picture));
  new app::AppLocalizationsScope(&window, app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(b));
    for (bool withAvatar : {false, true}) {
      data.accountAvatarUrl = withAvatar ? picture : QString();
      open();
      // Events run for 400 ms before each grab, giving a picture that loads asynchronously time to
      // appear. Two themes with two avatar states make four shots.
      QDeadlineTimer settle(400);
      while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
      // For example, the dark shot with a picture becomes account_sheet_avatar_dark.png.
      const QString name = QStringLiteral("account_sheet_%1_%2")
                               .arg(withAvatar ? "avatar" : "no_avatar", b == kit::Brightness::dark ? "dark" : "light");
      const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
      EXPECT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
      closeAll();
    }
  }
  kit::AvatarImageCache::configureShared(kit::AvatarImageCache::defaultOptions());
}

}  // namespace
