/*
 * Builds the about screen's rows and the link sections below them. AboutSection makes its rows in
 * the constructor and again on each show, throwing away the previous block, so texts and update
 * state are read afresh. Between rebuilds, a listener keeps the beta switch in step with the
 * shared includeBeta value. aboutExtraSections() is independent of the class and returns loose
 * blocks for the caller to place.
 */
#include "ui/settings/about_section.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_update_kit/update_check.h"
#include "config/app_settings.h"
#include "legacy/server_settings.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/settings/debug_section.h"
#include "ui/settings/section_rows.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/update_road.h"

namespace app::settings {

namespace {

// The product web site; empty: the API host's site.
constexpr AppSetting kProductSiteUrl{"productSiteUrl", "PELORIN_PRODUCT_SITE_URL", ""};

// Joins the site's own path and the page path without doubling the slash. A site path of "/app/"
// or "/app" with "/about" gives "/app/about" either way. With no site configured, the server
// endpoint is used, and an empty path becomes "/".
QUrl productPage(const QString& path) {
  const QString site = appSetting(kProductSiteUrl);
  if (site.isEmpty()) return QUrl(serverSettings().endpointUrl(path.isEmpty() ? QStringLiteral("/") : path));
  QUrl url(site);
  url.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path().chopped(1) + path : url.path() + path);
  return url;
}

kit::SettingsListRow* infoRow(const QString& name, const QString& title, const QString& value) {
  kit::SettingsListRow::Options o;
  o.title = title;
  o.trailingText = value;
  auto* row = new kit::SettingsListRow(o);
  row->setObjectName(name);
  return row;
}

// The address is worked out when the row is built and kept in the lambda, so a later settings
// change shows only after the row is built again.
kit::SettingsListRow* linkRow(const QString& name, const QString& title, const QString& path) {
  return valueRow(name, title, kit::Icon::none, QString(), [url = productPage(path)] { openInBrowser(url); });
}

}  // namespace

// The application version has the form version+build: "1.4.2+57" gives "1.4.2" here and "57" in
// packageBuildText(). Without a "+" the build part is empty and the fallback number is shown.
QString packageVersionText() {
  const QString version = QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0);
  return version.isEmpty() ? QStringLiteral("—") : version;
}

QString packageBuildText() {
  const QString build = QCoreApplication::applicationVersion().section(QLatin1Char('+'), 1, 1);
  return build.isEmpty() ? QString::fromLatin1(kFallbackBuildNumber) : build;
}

AboutSection::AboutSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AboutSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QPointer<AboutSection> self(this);
  // The switch is looked up by name at each change because rebuild() replaces the rows, so a
  // stored pointer would go stale. The row can also be absent, and then the cast gives null.
  _betaListener = UpdateCheck::includeBeta().listen([self](const bool& on) {
    if (!self) return;
    if (auto* toggle = qobject_cast<QAbstractButton*>(self->rowNamed(QStringLiteral("AboutRow_beta_switch")))) {
      // Keeps setChecked() from emitting signals, so a change that came from the shared value is
      // not sent back as if the user had tapped.
      const QSignalBlocker quiet(toggle);
      toggle->setChecked(on);
    }
  });
  rebuild();
}

// The shared value outlives this widget, so the listener must be removed by the id that listen()
// returned.
AboutSection::~AboutSection() { UpdateCheck::includeBeta().unlisten(_betaListener); }

// Built before its route places it: the rows take the window's language on the first show.
void AboutSection::showEvent(QShowEvent*) { rebuild(); }

QWidget* AboutSection::rowNamed(const QString& name) const { return findChild<QWidget*>(name); }

// Retires the old block first and stores the new one in _rows, which is what the next rebuild will
// retire. On the first run _rows is still null.
void AboutSection::rebuild() {
  retireRows(_rows);
  const AppLocalizations l10n = textsFor(this);
  QPointer<AboutSection> self(this);
  QList<QWidget*> rows{infoRow(QStringLiteral("AboutRow_version"), l10n.versionLabel(), packageVersionText()),
                       infoRow(QStringLiteral("AboutRow_build"), l10n.buildLabel(), packageBuildText()),
                       infoRow(QStringLiteral("AboutRow_date"), l10n.buildDateLabel(), QString::fromLatin1(kBuildDate))};
  if (UpdateCheck::active().value()) {
    // Where store() is true the beta switch is left out, but the check row below is still added.
    if (!UpdateCheck::store()) {
      const QString title = l10n.notifyBetaLabel();
      const QString explainer = l10n.notifyBetaSubtitle();
      auto* beta = switchRow(QStringLiteral("AboutRow_beta"), title, kit::Icon::none, UpdateCheck::includeBeta().value(),
                             [self, title, explainer](bool on) {
                               // self may be null by now; setSwitchWithExplainer() accepts that,
                               // as it applies the value before it looks at the context.
                               fireAndForget(setSwitchWithExplainer(QPointer<QWidget>(self.data()), kit::Icon::systemUpdate, explainer,
                                                                    UpdateCheck::setIncludeBeta, title, on),
                                             QStringLiteral("Settings/beta"));
                             });
      rows << beta;
    }
    kit::SettingsListRow::Options check;
    check.title = l10n.checkUpdatesLabel();
    check.trailingIcon = kit::Icon::systemUpdate;
    check.onTap = [self] { fireAndForget(onCheckUpdates(QPointer<QWidget>(self.data())), QStringLiteral("Settings/checkUpdates")); };
    auto* checkRow = new kit::SettingsListRow(check);
    checkRow->setObjectName(QStringLiteral("AboutRow_check"));
    rows << checkRow;
  }
  _rows = dividedSection(rows);
  layout()->addWidget(_rows);
}

// The blocks have no parent when returned, so the caller must put them in a layout or delete them.
QList<QWidget*> aboutExtraSections(QWidget* context) {
  const AppLocalizations l10n = textsFor(context);
  const auto section = [](const QString& title, const QList<QWidget*>& rows) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new kit::SettingsSectionHeader(title));
    column->addWidget(dividedSection(rows));
    return block;
  };
  QList<QWidget*> blocks{section(l10n.agreementsSection(),
                  {linkRow(QStringLiteral("AboutRow_privacy"), l10n.privacyPolicyTitle(), QStringLiteral("/privacy-policy")),
                   linkRow(QStringLiteral("AboutRow_terms"), l10n.termsOfUseLabel(), QStringLiteral("/term-of-use"))}),
          section(l10n.infoSection(),
                  {linkRow(QStringLiteral("AboutRow_site"), l10n.aboutSiteLabel(), QString()),
                   linkRow(QStringLiteral("AboutRow_support"), l10n.supportFeedbackTitle(), QStringLiteral("/about"))})};
  const SettingsServices& services = SettingsServices::installed();
  // Without a state source the diagnostics are built from a default AppData. An empty list adds no
  // block, which avoids a header with nothing under it.
  const QList<QWidget*> diagnostics = diagnosticsItems(context, services.state ? services.state().data() : AppData{});
  if (!diagnostics.isEmpty()) blocks << section(l10n.diagnosticsSection(), diagnostics);
  return blocks;
}

// The value is set whatever the state of the screen; only the sheet depends on it. Switching off,
// or leaving the screen while the setter runs, ends without a sheet.
QCoro::Task<> setSwitchWithExplainer(QPointer<QWidget> context, kit::Icon icon, QString explainer,
                                     std::function<QCoro::Task<>(bool)> set, QString title, bool value) {
  QCoro::Task<> setting = set(value);
  co_await std::move(setting);
  if (!value || !context || !context->isVisible()) co_return;
  kit::InfoSheetOptions options;
  options.title = title;
  QCoro::Task<> sheet = kit::showInfoBottomSheet(context, textsFor(context).gotIt(), icon, explainer, options);
  co_await std::move(sheet);
}

}  // namespace app::settings
