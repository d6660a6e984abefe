#pragma once
// The settings root (a home tab, or the "/settings" page over the window),
// the screen of one section, and the ways into them: a section opens in the
// home's chat pane when the window has one, else as the full-screen
// "settings-section" page; Ctrl+comma opens the settings from anywhere.
// The account deletion runs from the root's menu.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/app_promo.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/settings/settings_section.h"

namespace kit {
class SettingsListRow;
}

namespace app::settings {

class AppSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool isHomeTab = false;
    std::function<void()> onBack;  // shows a back arrow that runs it
  };
  explicit AppSettingsScreen(Options options, QWidget* parent = nullptr);
  ~AppSettingsScreen() override;

  // The root's rows, for tests: the section of each section row, in order.
  QList<SettingsSection> sectionRows() const { return _sections; }
  QWidget* rowFor(SettingsSection section) const;
  bool rowSelected(SettingsSection section) const;
  QWidget* profileRow() const;
  QWidget* updateRow() const { return findChild<QWidget*>(QStringLiteral("SettingsRow_update")); }
  // The profile row's tap: the profile in the chat pane, else the account sheet.
  void openProfile();
  // The menu of the "more" button, then the deletion when chosen.
  QCoro::Task<> showSettingsMenu();
  QCoro::Task<> confirmDeleteAccount();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  kit::SettingsListRow* buildProfileRow();
  // A changed name or avatar replaces the profile row alone.
  void refreshProfileRow();
  Options _options;
  QWidget* _bar = nullptr;
  QWidget* _scroll = nullptr;
  QList<SettingsSection> _sections;
  QString _selectedArg;
  // What the profile row shows: the account's name and avatar.
  std::pair<QString, QString> _profile;
  bool _tester = false;
  int _paneListener = 0;
  int _updateListener = 0;
};

// The profile in the chat pane: the account details under the "Profile" bar.
class ProfilePaneScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ProfilePaneScreen(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _bar;
  QWidget* _scroll;
};

// The maker's other apps for the sister-apps row, in the UI language: each
// opens its site in the browser (the companion app its download page); an app
// without a site has no action.
QList<kit::AppPromoTab> ourAppsTabs(const AppLocalizations& l10n);

// The chat pane's detail argument of the profile.
inline const QString kProfileDetailArg = QStringLiteral("settings-profile");

class SettingsSectionScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSectionScreen(SettingsSection section, QWidget* parent = nullptr);
  SettingsSection section() const { return _section; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  SettingsSection _section;
  QWidget* _bar;
  QWidget* _scroll;
};

// Shows the section in the chat pane of the context's home; false without a pane.
bool openSettingsSectionInPane(QWidget* context, SettingsSection section);
// A section from its row (or another screen): the pane, else a full-screen page.
void openSettingsSection(QWidget* context, SettingsSection section);
// Makes the settings tab the shown one (a hidden tab is asked for instead).
void activateSettingsTab();
// Fills the chat pane when the settings tab becomes the shown tab.
void showSettingsPaneContent(QWidget* context);
// Ctrl+comma: the settings tab (wide home) or the "/settings" page; nothing while locked.
void openAppSettingsScreen();

// The navigation memory of this run (not saved); for tests.
struct SettingsPaneMemory {
  static inline std::optional<SettingsSection> lastPaneSection;
  // The profile was the last thing the settings opened in the pane.
  static inline bool profileShown = false;
};

}  // namespace app::settings
