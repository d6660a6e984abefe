#pragma once
// The companion app's rows of the security section: its status, the
// account's companion address, when secret mode ends, unlink, and the way
// forward when not linked (open the companion, install it, or connect), with
// clearing the address. They redraw on every change of the companion link
// and of the application state; while shown, a return to the foreground
// probes the companion's presence again.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "ui/settings/hv_pairing.h"

namespace kit {
class SettingsListRow;
}

namespace app {

class HvService;
class PreferenceStore;

// What the companion rows and the section's entry reach.
struct HvSettingsPorts {
  HvService* hv = nullptr;
  PreferenceStore* prefs = nullptr;  // the exit mode's preference
  // The pairing's own ports (the sheets, the resume, the PIN, the account address).
  std::function<HvPairingPorts()> pairing;
  // The account's companion address as the application state has it.
  std::function<QString()> accountAddress;
  std::function<void(QObject* receiver, std::function<void()> changed)> onStateChanged;
  // Reads the account's address from the server into the state; stores one (an error text, or none).
  std::function<QCoro::Task<std::optional<QString>>()> fetchAccountAddress;
  std::function<QCoro::Task<std::optional<QString>>(QString address)> storeAccountAddress;
  std::function<void(QUrl)> openUrl;
  // Opens the security section (the settings pane, else a full-screen page).
  std::function<void(QWidget* context)> openSecuritySection;

  static HvSettingsPorts& installed();
};

// The address whole up to 16 characters, else its first 8, "…" and its last 4.
QString hvShortAddress(const QString& address);

// The status text of the link as the rows show it.
QString hvStatusText(const QObject* context, const HvService& hv, const QString& accountAddress);

class HushvaneAppRows : public QWidget {
  Q_OBJECT
 public:
  explicit HushvaneAppRows(HvSettingsPorts ports, QWidget* parent = nullptr);

  // Asks the next rows shown to start pairing at once (the section opened to connect).
  static inline bool connectOnOpen = false;

  // Linked: the account has a companion address and a pairing token is held.
  bool linkShown() const;
  // The rows shown now, top to bottom.
  QList<kit::SettingsListRow*> rows() const;
  QStringList rowTitles() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void onShownFirst();
  QCoro::Task<> refreshOnOpen();
  QCoro::Task<> connectAfterFirstFrame();
  QCoro::Task<> pickExitMode();
  QCoro::Task<> clearAddress();
  QCoro::Task<> connect();

  HvSettingsPorts _ports;
  QPointer<HvService> _hv;
  QList<QPointer<kit::SettingsListRow>> _rows;
  bool _shownOnce = false;
};

// Clears the account's companion address and drops the link; a failure to
// clear the address is shown after the loading overlay.
QCoro::Task<> unlinkHushvaneApp(QPointer<QWidget> context, HvSettingsPorts ports);

// Sends the user to where the companion link can be advanced: the install
// prompt, the no-profile prompt, or the security section (connecting at once when asked).
QCoro::Task<> openHushvaneAppSection(QPointer<QWidget> context, bool connect, HvSettingsPorts ports);

// The two companion prompts.
QCoro::Task<> showHvNoProfileSheet(QWidget* context, HvService* hv);
QCoro::Task<> showHvInstallSheet(QWidget* context, std::function<void(QUrl)> openUrl);

}  // namespace app
