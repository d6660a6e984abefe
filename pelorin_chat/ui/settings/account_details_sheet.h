#pragma once
// The account sheet: the signed-in account's name and avatar over a row of
// action chips (change the avatar, rename, the QR code, the settings, sign
// out). An image file dropped onto it becomes the new avatar after cropping.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/theme.h"
#include "models/app_data.h"
#include "ui/settings/account_avatar.h"

namespace kit {
class AsyncAvatar;
class StyledLabel;
}  // namespace kit

namespace app {

class FileDropTarget;

namespace settings {

// What the sheet reads and calls; the application installs the controller's,
// tests install fakes.
struct AccountSheetPorts {
  std::function<AppData()> data;
  std::function<void(QObject* receiver, std::function<void()> changed)> onStateChanged;
  // Errors reach the caller.
  std::function<QCoro::Task<>(QString name)> setAccountName;
  // The error text for the user, none on success.
  std::function<QCoro::Task<std::optional<QString>>(QString file)> setAccountAvatar;
  std::function<QCoro::Task<std::optional<QString>>()> deleteAccountAvatar;
  std::function<QCoro::Task<>()> logout;
  // The upload limit check, which explains a refusal itself; none: every file fits.
  std::function<QCoro::Task<bool>(QWidget* context, QString file)> ensureFileFitsLimit;
  // The avatar source menu (file or camera, then crop) and the crop screen of
  // a given file; none: the program's own.
  std::function<QCoro::Task<>(QWidget* context, std::function<QCoro::Task<>(QString file)> onPicked,
                              std::function<QCoro::Task<>()> onDelete)>
      pickAvatarSource;
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString file)> cropAvatar;
  // The own QR sheet and the settings; none: the program's own.
  std::function<void(QWidget* context, QString name, QString hint, QString qrId)> showQr;
  std::function<void()> openSettings;

  static AccountSheetPorts& installed();
};

// The id the account's QR code carries.
QString accountQrIdOf(const AppData& data);

class AccountDetailsContent : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool showSettingsChip = true;
    bool closeBeforeQr = true;
    bool showBadge = true;
  };
  AccountDetailsContent(Options options, AccountSheetPorts& ports, QWidget* parent = nullptr);

  // The first usable image among dropped paths, cropped, becomes the avatar.
  void onAvatarDropped(const QStringList& paths);
  // The first path that is an existing image file, empty when none.
  static QString firstDroppedImage(const QStringList& paths);

  QCoro::Task<> changeAvatar();
  QCoro::Task<> rename();
  QCoro::Task<> showQr();
  QCoro::Task<> confirmLogout();

 private:
  void refresh();
  QCoro::Task<> setAvatarFromFile(QString file);
  QCoro::Task<> deleteAvatar();
  QCoro::Task<> cropDropped(QString file);
  // Runs the avatar change under the loading overlay; its error text goes to the error sheet.
  QCoro::Task<> runAvatarChange(std::function<QCoro::Task<std::optional<QString>>()> op);

  Options _o;
  AccountSheetPorts& _ports;
  kit::StyledLabel* _name;
  QWidget* _avatarBox;
  QWidget* _avatar = nullptr;
  QString _shownAvatar;
  FileDropTarget* _drop;
};

// Opens the account sheet; completes when it closes. While one is open,
// further calls complete at once.
QCoro::Task<> showAccountDetailsSheet(QWidget* context, bool fromSettings = false);
bool accountDetailsSheetOpen();

}  // namespace settings
}  // namespace app
