#include "ui/settings/interface_section.h"

#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/standard_sheets.h"
#include "config/boot_preferences.h"
#include "config/debug_flags.h"
#include "localization/localization_provider.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/desktop/desktop_tray.h"
#include "ui/home/home_tabs.h"
#include "ui/home/home_tabs_customization_screen.h"
#include "ui/settings/section_rows.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/text_scale_sheet.h"
#include "utils/registry/legacy_service_locator.h"

namespace app::settings {

namespace {

AppData interfaceData() {
  const SettingsServices& s = SettingsServices::installed();
  return s.state ? s.state().data() : AppData{};
}

// The language code the UI follows: none follows the system.
std::optional<QString> chosenLanguage() {
  const std::optional<QString> code = LocaleNotifier::value.value();
  if (code && code->isEmpty()) return std::nullopt;
  return code;
}

}  // namespace

QStringList offeredLanguageCodes() {
  return {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("tr"), QStringLiteral("es"), QStringLiteral("pt"),
          QStringLiteral("fr"), QStringLiteral("fa"), QStringLiteral("ar"), QStringLiteral("bn")};
}

QString themeLabel(const AppLocalizations& l10n, const QString& mode) {
  if (mode == QLatin1String("light")) return l10n.themeLight();
  if (mode == QLatin1String("dark")) return l10n.themeDark();
  return l10n.themeSystem();
}

QString languageLabel(const AppLocalizations& l10n, const std::optional<QString>& code) {
  if (!code || code->isEmpty()) return l10n.languageSystem();
  const QString c = *code;
  if (c == QLatin1String("ru")) return l10n.languageRussian();
  if (c == QLatin1String("tr")) return l10n.languageTurkish();
  if (c == QLatin1String("es")) return l10n.languageSpanish();
  if (c == QLatin1String("pt")) return l10n.languagePortuguese();
  if (c == QLatin1String("fr")) return l10n.languageFrench();
  if (c == QLatin1String("fa")) return l10n.languagePersian();
  if (c == QLatin1String("ar")) return l10n.languageArabic();
  if (c == QLatin1String("bn")) return l10n.languageBengali();
  return l10n.languageEnglish();
}

QString homeTabsValue(const AppLocalizations& l10n, const AppData& data, bool walletsAvailable) {
  const QList<HomeTabId> available = home::allTabs(walletsAvailable);
  int shown = data.homeProfileTabEnabled ? 1 : 0;
  for (HomeTabId tab : data.homeTabsOrder) {
    if (available.contains(tab)) ++shown;
  }
  return l10n.homeTabsSummary(shown, int(available.size()) + 1);
}

namespace {

// What the rows show: a state change that leaves it alone leaves the rows alone.
InterfaceSection::Values shownValues(const AppLocalizations& l10n, const AppData& data, bool walletsAvailable) {
  return {languageLabel(l10n, chosenLanguage()), textScaleValueText(data.textScale), themeLabel(l10n, data.themeMode),
          homeTabsValue(l10n, data, walletsAvailable), data.appBarLoadingIndicator,
          desktop::DesktopTraySettings::enabled.value()};
}

}  // namespace

InterfaceSection::InterfaceSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("InterfaceSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const SettingsServices& s = SettingsServices::installed();
  if (s.onStateChanged) {
    s.onStateChanged(this, [this] { updateRows(); });
  }
  QPointer<InterfaceSection> self(this);
  _localeListener = LocaleNotifier::value.listen([self](const std::optional<QString>&) {
    if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
  });
  // The tray switch lives outside the state: its change rebuilds the rows.
  _trayListener = desktop::DesktopTraySettings::enabled.listen([self](const bool&) {
    if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
  });
  rebuild();
}

InterfaceSection::~InterfaceSection() {
  LocaleNotifier::value.unlisten(_localeListener);
  desktop::DesktopTraySettings::enabled.unlisten(_trayListener);
}

// Built before its route places it: the rows take the window's language on the first show.
void InterfaceSection::showEvent(QShowEvent*) {
  if (_shown) return;
  _shown = true;
  rebuild();
}

QWidget* InterfaceSection::rowNamed(const QString& name) const { return findChild<QWidget*>(name); }

void InterfaceSection::rebuild() {
  retireRows(_rows);
  const AppLocalizations l10n = textsFor(this);
  const bool wallets = DebugFlags::walletsAvailable.value();
  _values = shownValues(l10n, interfaceData(), wallets);
  QList<QWidget*> rows;
  for (Row row : {Row::language, Row::textSize, Row::theme, Row::tabs, Row::spinner, Row::tray}) {
    if (!rows.isEmpty()) rows << new kit::SettingsDivider(true);
    rows << buildRow(row, l10n, wallets);
  }
  _rows = kit::listSection(rows, QMargins());
  layout()->addWidget(_rows);
}

void InterfaceSection::updateRows() {
  const AppLocalizations l10n = textsFor(this);
  const bool wallets = DebugFlags::walletsAvailable.value();
  const Values next = shownValues(l10n, interfaceData(), wallets);
  if (next == _values) return;
  const Values shown = std::exchange(_values, next);
  const std::pair<Row, bool> changes[] = {
      {Row::language, shown.language != next.language}, {Row::textSize, shown.textScale != next.textScale},
      {Row::theme, shown.theme != next.theme},          {Row::tabs, shown.tabs != next.tabs},
      {Row::spinner, shown.spinner != next.spinner},    {Row::tray, shown.tray != next.tray}};
  for (const auto& [row, changed] : changes) {
    if (changed && !replaceRow(rowNamed(rowName(row)), buildRow(row, l10n, wallets))) {
      rebuild();
      return;
    }
  }
}

QString InterfaceSection::rowName(Row row) {
  switch (row) {
    case Row::language: return QStringLiteral("InterfaceRow_language");
    case Row::textSize: return QStringLiteral("InterfaceRow_textSize");
    case Row::theme: return QStringLiteral("InterfaceRow_theme");
    case Row::tabs: return QStringLiteral("InterfaceRow_tabs");
    case Row::spinner: return QStringLiteral("InterfaceRow_appBarLoadingIndicator");
    case Row::tray: return QStringLiteral("InterfaceRow_trayIcon");
  }
  return QString();
}

QWidget* InterfaceSection::buildRow(Row row, const AppLocalizations& l10n, bool wallets) {
  QPointer<InterfaceSection> self(this);
  const QString name = rowName(row);
  switch (row) {
    case Row::language:
      return valueRow(name, l10n.language(), kit::Icon::globe, _values.language, [self] {
        if (self) fireAndForget(showLanguageSheet(self), QStringLiteral("Settings/language"));
      });
    case Row::textSize:
      return valueRow(name, l10n.textSize(), kit::Icon::textFields, _values.textScale, [self] {
        const TextScalePorts& ports = SettingsServices::installed().textScale;
        if (self) showTextScaleSheet(self, ports);
      });
    case Row::theme:
      return valueRow(name, l10n.theme(), kit::Icon::palette, _values.theme, [self] {
        if (self) fireAndForget(showThemeSheet(self), QStringLiteral("Settings/theme"));
      });
    case Row::tabs:
      return valueRow(name, l10n.homeTabsCustomization(), kit::Icon::tab, _values.tabs, [self, wallets] {
        if (!self) return;
        const SettingsServices& s = SettingsServices::installed();
        home::TabsCustomizationServices tabs{s.setHomeTabsOrder, s.setHomeProfileTabEnabled};
        kit::openAppScreen(self, [tabs, wallets](QWidget* c) -> QWidget* {
          return new home::HomeTabsCustomizationScreen(interfaceData(), wallets, tabs, c);
        });
      });
    case Row::spinner:
      return switchRow(name, l10n.appBarLoadingIndicator(), kit::Icon::sync, _values.spinner,
                       SettingsServices::installed().setAppBarLoadingIndicator);
    case Row::tray:
      return switchRow(name, l10n.trayIconShow(), kit::Icon::desktopWindow, _values.tray, [](bool on) {
        fireAndForget(desktop::DesktopTraySettings::setEnabled(on), QStringLiteral("Settings/trayIcon"));
      });
  }
  return nullptr;
}

QCoro::Task<> showThemeSheet(QWidget* context) {
  QPointer<QWidget> self(context);
  const AppLocalizations l10n = textsFor(context);
  const QString mode = interfaceData().themeMode;
  const QList<kit::ChoiceItem> items{{l10n.themeSystem(), QStringLiteral("system")},
                                     {l10n.themeLight(), QStringLiteral("light")},
                                     {l10n.themeDark(), QStringLiteral("dark")}};
  kit::SingleChoiceOptions options;
  options.title = l10n.theme();
  // A stored mode outside the three marks none of them.
  options.selected = QVariant(mode);
  auto sheet = kit::showSingleChoiceSheet<QString>(context, items, options);
  const std::optional<QString> picked = co_await sheet;
  if (!picked || !self) co_return;
  if (const auto& set = SettingsServices::installed().setThemeMode) set(*picked);
}

QCoro::Task<> showLanguageSheet(QWidget* context) {
  QPointer<QWidget> self(context);
  const AppLocalizations l10n = textsFor(context);
  QList<kit::ChoiceItem> items{{l10n.languageSystem(), QString()}};
  for (const QString& code : offeredLanguageCodes()) items << kit::ChoiceItem{languageLabel(l10n, code), code};
  kit::SingleChoiceOptions options;
  options.title = l10n.language();
  options.selected = QVariant(chosenLanguage().value_or(QString()));
  auto sheet = kit::showSingleChoiceSheet<QString>(context, items, options);
  const std::optional<QString> picked = co_await sheet;
  if (!picked || !self) co_return;
  const std::optional<QString> code = picked->isEmpty() ? std::nullopt : std::optional<QString>(*picked);
  fireAndForget(LocaleNotifier::setLocale(code), QStringLiteral("Settings/setLocale"));
  // Later server calls carry the new language; the server's session learns it now.
  Language language = languageFromLocaleCode(code);
  if (LegacyServiceLocator::isRegistered<LocalizationProvider>()) {
    LocalizationProvider& provider = LegacyServiceLocator::get<LocalizationProvider>();
    if (auto* held = dynamic_cast<LocalizationProviderStub*>(&provider)) held->languageCode = code;
    language = provider.language();
  }
  if (const auto& assign = SettingsServices::installed().assignSessionLocale) assign(lcid(language));
}

}  // namespace app::settings
