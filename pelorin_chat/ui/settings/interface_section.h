#pragma once
// The interface section: the UI language, the text size, the theme, the home
// tabs, the app bar's loading spinner and the tray icon, each row showing the value in force;
// with the language and theme choice sheets.

#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "models/app_data.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::settings {

// "light" and "dark" give their names; anything else is the system theme.
QString themeLabel(const AppLocalizations& l10n, const QString& mode);
// None or empty: the system language; a code outside the offered ones reads as English.
QString languageLabel(const AppLocalizations& l10n, const std::optional<QString>& code);
// The languages offered, in their order.
QStringList offeredLanguageCodes();
// "shown / total" of the home tabs, the profile entry counted as one.
QString homeTabsValue(const AppLocalizations& l10n, const AppData& data, bool walletsAvailable);

// The rows, rebuilt whenever the application state or the language changes.
class InterfaceSection : public QWidget {
  Q_OBJECT
 public:
  explicit InterfaceSection(QWidget* parent = nullptr);
  ~InterfaceSection() override;
  QWidget* rowNamed(const QString& name) const;

  // What the rows show.
  struct Values {
    QString language, textScale, theme, tabs;
    bool spinner = false;
    bool tray = false;
    bool operator==(const Values&) const = default;
  };

 protected:
  void showEvent(QShowEvent*) override;

 private:
  enum class Row { language, textSize, theme, tabs, spinner, tray };
  void rebuild();
  // A state change replaces only the rows whose values changed.
  void updateRows();
  static QString rowName(Row row);
  QWidget* buildRow(Row row, const AppLocalizations& l10n, bool wallets);
  QWidget* _rows = nullptr;
  Values _values;
  bool _shown = false;
  int _localeListener = 0;
  int _trayListener = 0;
};

// The choice sheets; a sheet closed without a pick changes nothing.
QCoro::Task<> showThemeSheet(QWidget* context);
QCoro::Task<> showLanguageSheet(QWidget* context);

}  // namespace app::settings
