/*
 * Draws the settings root, the page of one section and the profile pane, and decides where each of
 * them opens. In a wide home a section goes into the chat pane; otherwise it is pushed as a
 * full-screen page. The pane's current detail argument marks the selected row, since the root
 * listens to it and rebuilds, while SettingsPaneMemory records what to bring back on the next
 * visit. State and optional functions come from the shared SettingsServices. Deleting the account
 * runs its steps under a loading overlay and reports the first one that throws.
 */
#include "ui/settings/settings_root.h"

#include <QDebug>
#include <QDesktopServices>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_promo.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "app_update_kit/update_check.h"
#include "legacy/errors/api_error.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/chat_pane.h"
#include "ui/home/home_screen.h"
#include "ui/lock/lock_state.h"
#include "ui/settings/about_section.h"
#include "ui/settings/account_avatar.h"
#include "ui/settings/chat_section.h"
#include "ui/settings/data_section.h"
#include "ui/settings/debug_section.h"
#include "ui/settings/interface_section.h"
#include "ui/settings/notif_sounds_section.h"
#include "ui/settings/permissions_section.h"
#include "ui/settings/section_rows.h"
#include "ui/settings/security_section.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/update_road.h"
#include "ui/shell/shell_slots.h"

namespace app::settings {

// One instance serves the whole process and is created on first use. Its functions may be empty,
// so the callers here test them before calling.
SettingsServices& SettingsServices::installed() {
  static SettingsServices services;
  return services;
}

void openInBrowser(const QUrl& url) {
  const auto& openExternal = SettingsServices::installed().openExternal;
  if (openExternal) {
    openExternal(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

namespace {

kit::Icon sectionIcon(SettingsSection section) {
  switch (section) {
    case SettingsSection::interface: return kit::Icon::palette;
    case SettingsSection::permissions: return kit::Icon::shieldCheck;
    case SettingsSection::chat: return kit::Icon::chat;
    case SettingsSection::notifSounds: return kit::Icon::bell;
    case SettingsSection::security: return kit::Icon::lock;
    case SettingsSection::data: return kit::Icon::storage;
    case SettingsSection::about: return kit::Icon::infoOutline;
    // Sections without a case of their own, such as debug, get the general settings icon.
    default: return kit::Icon::settings;
  }
}

AppState currentState() {
  const SettingsServices& s = SettingsServices::installed();
  // With no state source installed, the screens still draw, from the initial state.
  return s.state ? s.state() : AppState::initial();
}

home::HomeScreen* homeAround(QWidget* context) {
  // The walk starts at context itself and ends with null when no home is above it; a null context
  // gives null too.
  for (QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* home = qobject_cast<home::HomeScreen*>(w)) return home;
  }
  return nullptr;
}

// The home at the bottom of the window's navigator.
home::HomeScreen* rootHome() { return home::HomeScreen::atBottomOf(appNavigator()); }

bool showInPane(home::HomeScreen* home, SettingsSection section) {
  // False tells the caller that the pane was not used, so it can fall back to a page.
  if (!home || !home->wideLayout()) return false;
  if (!home::ChatPane::openDetail(new SettingsSectionScreen(section), settingsDetailArg(section))) return false;
  // Remembered after openDetail has accepted the screen, so a refused section does not come back
  // on the next visit.
  SettingsPaneMemory::lastPaneSection = section;
  // The profile takes precedence over the last section in showSettingsPaneContent, so this must be
  // cleared or the next visit would bring the profile back.
  SettingsPaneMemory::profileShown = false;
  return true;
}

bool showProfileInPane(home::HomeScreen* home) {
  if (!home || !home->wideLayout()) return false;
  if (!home::ChatPane::openDetail(new ProfilePaneScreen, kProfileDetailArg)) return false;
  // lastPaneSection stays as it was; opening a section later clears this mark again.
  SettingsPaneMemory::profileShown = true;
  return true;
}

std::pair<QString, QString> shownProfile() {
  // These are the two values the profile row draws, so comparing the pair tells whether that row
  // is out of date.
  const AppData data = currentState().data();
  return {data.accountName, data.accountAvatarUrl};
}

// A page with an app bar over a scrolling column.
QScrollArea* scrollingColumn(QWidget* owner, const QList<QWidget*>& blocks) {
  auto* scroll = new QScrollArea(owner);
  scroll->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width; with the horizontal bar off, wider content could not be
  // scrolled to.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 16);
  column->setSpacing(12);
  for (QWidget* b : blocks) column->addWidget(b);
  // The stretch takes the spare height, so a few blocks stay at the top and are not spread over
  // the page.
  column->addStretch(1);
  scroll->setWidget(body);
  // Body and viewport are left unfilled so that the background painted by the page shows through.
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

void paintPageBackground(QWidget* page) {
  QPainter p(page);
  p.fillRect(page->rect(), kit::ListColors::background(page));
}

// The step that ended the deletion by throwing: its server operation and the error.
struct FailedDeletionStep {
  QString operation;
  std::exception_ptr error;
};

// Runs the deletion's steps one after another; the first step that throws
// ends the sequence (the later steps do not run).
QCoro::Task<std::optional<FailedDeletionStep>> deleteAccountSteps(SettingsServices services) {
  // Set before each call, so the catch knows which step threw. If deleteHistory throws, this holds
  // "DeleteHistory", the contacts step has finished and the sign-out has not run.
  QString operation;
  std::optional<FailedDeletionStep> failed;
  try {
    // A step whose function is not installed is skipped and does not count as a failure.
    if (services.deleteAllPelorinContacts) {
      operation = QStringLiteral("DeleteContact");
      auto contacts = services.deleteAllPelorinContacts();
      co_await contacts;
    }
    if (services.deleteHistory) {
      operation = QStringLiteral("DeleteHistory");
      auto history = services.deleteHistory();
      co_await history;
    }
    if (services.logout) {
      operation = QStringLiteral("Logout");
      auto logout = services.logout();
      co_await logout;
    }
  } catch (...) {
    failed = FailedDeletionStep{operation, std::current_exception()};
    qInfo().noquote() << "[DeleteAccount] error: " + describeException(failed->error);
  }
  // An empty result means that no installed step threw.
  co_return failed;
}

}  // namespace

// The maker's other apps in the sister-apps row: each opens its site in the
// browser, the companion app its download page.
QList<kit::AppPromoTab> ourAppsTabs(const AppLocalizations& l10n) {
  const QString language = kit::canonicalLanguageCode(l10n.localeName());
  const auto open = [](QUrl url) -> std::function<void()> {
    // An empty address gives an empty callback, not one that would open nothing.
    if (url.isEmpty()) return {};
    return [url] { openInBrowser(url); };
  };
  QUrl download = kit::sisterAppUrl(kit::SisterApp::hushvaneApp);
  // The test comes first because setting a path on an empty QUrl makes it non-empty, and open()
  // would then accept an address without a host.
  if (!download.isEmpty()) download.setPath(QStringLiteral("/download"));
  const auto tab = [&](kit::SisterApp app, const char* name, QUrl url) {
    return kit::AppPromoTab{app, QString::fromLatin1(name), kit::SisterAppPromo::promoSubtitleFor(app, language),
                            open(std::move(url))};
  };
  return {tab(kit::SisterApp::tavrel, "Tavrel", kit::sisterAppUrl(kit::SisterApp::tavrel)),
          tab(kit::SisterApp::hushvaneApp, "Hushvane", download),
          tab(kit::SisterApp::crobbet, "Crobbet", kit::sisterAppUrl(kit::SisterApp::crobbet))};
}

// ---- the root ----

AppSettingsScreen::AppSettingsScreen(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("AppSettingsScreen"));
  // Taken before listening, so the first build already marks the row of the detail that is open.
  _selectedArg = home::ChatPane::currentDetailArg.value().toString();
  _paneListener = home::ChatPane::currentDetailArg.listen([this](const QVariant& detail) {
    const QString arg = detail.toString();
    if (arg == _selectedArg) return;
    // Updated at once although the rebuild is queued, so a repeated notice with the same value
    // does not queue another.
    _selectedArg = arg;
    // After the tap that opened the section: its row goes with the rebuild.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  });
  if (const auto& onStateChanged = SettingsServices::installed().onStateChanged) {
    onStateChanged(this, [this] {
      // The tester flag changes which blocks exist and needs a full rebuild; a new name or avatar
      // replaces just the profile row.
      if (currentState().data().accountIsTester != _tester) {
        rebuild();
      } else if (shownProfile() != _profile) {
        refreshProfileRow();
      }
    });
  }
  QPointer<AppSettingsScreen> self(this);
  _updateListener = UpdateCheck::available().listen([self](const std::optional<UpdateInfo>&) {
    // Queued so that the rebuild does not run inside the notifying call; self is tested again when
    // it does run.
    if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
  });
  rebuild();
}

AppSettingsScreen::~AppSettingsScreen() {
  // Both values are shared and outlive the screen, so their listeners must be removed here.
  home::ChatPane::currentDetailArg.unlisten(_paneListener);
  UpdateCheck::available().unlisten(_updateListener);
}

void AppSettingsScreen::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  // The old bar and column leave before the new ones are made, so rowFor and profileRow find the
  // new rows and not retired ones of the same name.
  retireRows(_bar);
  retireRows(_scroll);
  auto* more = new kit::CompactIconButton(kit::Icon::expandMore);
  more->setObjectName(QStringLiteral("SettingsMenuButton"));
  more->setToolTip(l10n.deleteAccount());
  connect(more, &QAbstractButton::clicked, this,
          [this] { fireAndForget(showSettingsMenu(), QStringLiteral("Settings/menu")); });
  kit::AppScreenBar::Options bar;
  bar.title = l10n.settings();
  bar.centerTitle = false;
  bar.actions = {more};
  if (_options.onBack) {
    auto* back = new kit::CompactIconButton(kit::Icon::arrowBack);
    back->setToolTip(l10n.back());
    connect(back, &QAbstractButton::clicked, this, [this] { _options.onBack(); });
    bar.leading = back;
  }
  _bar = new kit::AppScreenBar(bar);
  _bar->setParent(this);

  _sections = rootSectionRows();
  QList<QWidget*> rows;
  rows << buildProfileRow();
  const auto sectionRow = [this, &l10n](SettingsSection section) {
    kit::SettingsListRow::Options o;
    // A lone dash from packageVersionText is left out, and the row then has no trailing text.
    if (section == SettingsSection::about) o.trailingText = packageVersionText() == QStringLiteral("—") ? QString() : packageVersionText();
    o.title = settingsSectionTitle(l10n, section);
    o.icon = sectionIcon(section);
    o.showChevron = true;
    // Compares the pane's detail argument with the section's own, which keeps the mark right after
    // a rebuild.
    o.selected = _selectedArg == settingsDetailArg(section);
    o.onTap = [this, section] { openSettingsSection(this, section); };
    auto* row = new kit::SettingsListRow(o);
    // rowFor looks rows up by this same prefix and section name, so the two must change together.
    row->setObjectName(QStringLiteral("SettingsRow_") + settingsSectionName(section));
    return row;
  };
  for (SettingsSection section : _sections) {
    // The profile row always leads the list, so a divider before each section never comes first.
    rows << new kit::SettingsDivider(true);
    rows << sectionRow(section);
  }
  auto* ourApps = new kit::AppPromoLauncherRow(kit::ourAppsTitle(l10n.localeName()), ourAppsTabs(l10n));
  ourApps->setObjectName(QStringLiteral("SettingsRow_ourApps"));
  QList<QWidget*> blocks;
  if (const std::optional<UpdateInfo> update = UpdateCheck::available().value()) {
    kit::SettingsListRow::Options o;
    o.title = l10n.updateAvailableLabel();
    o.icon = kit::Icon::systemUpdate;
    o.trailingText = updateVersionText(this, *update);
    o.showChevron = true;
    // The tap uses a copy of the update the row was drawn for, even if the available one has
    // changed since.
    o.onTap = [this, found = *update] {
      fireAndForget(onUpdateTap(this, found), QStringLiteral("Settings/updateRow"));
    };
    auto* updateRow = new kit::SettingsListRow(o);
    updateRow->setObjectName(QStringLiteral("SettingsRow_update"));
    blocks << kit::listSection({updateRow});
  }
  blocks << kit::listSection(rows) << kit::listSection({ourApps});
  // Testers only: the debug section in a group of its own.
  _tester = currentState().data().accountIsTester;
  if (_tester && settingsSectionBuilt(SettingsSection::debug)) blocks << kit::listSection({sectionRow(SettingsSection::debug)});
  _scroll = scrollingColumn(this, blocks);
  // On a rebuild the screen is already visible, and children added to it then stay hidden until
  // shown.
  _bar->show();
  _scroll->show();
  // No layout places the bar and the column, and a rebuild brings no resize of its own, so they
  // are placed by this direct call. The handler ignores its argument, which makes null acceptable.
  resizeEvent(nullptr);
}

kit::SettingsListRow* AppSettingsScreen::buildProfileRow() {
  // Stored for the state listener, which compares it with the next state to see whether the row
  // must change.
  _profile = shownProfile();
  kit::SettingsListRow::Options profile;
  profile.title = textsFor(this).profile();
  profile.trailingText = _profile.first;
  profile.leading = accountAvatarCircle(_profile.second, kit::ThemeData::of(this).colors, 12);
  profile.showChevron = true;
  profile.selected = _selectedArg == kProfileDetailArg;
  profile.onTap = [this] { openProfile(); };
  auto* row = new kit::SettingsListRow(profile);
  row->setObjectName(QStringLiteral("SettingsRow_profile"));
  return row;
}

void AppSettingsScreen::refreshProfileRow() {
  // The new row has no parent yet, so profileRow() finds the old one whichever argument is
  // evaluated first. On false the new row is already deleted, and the full rebuild makes another.
  if (!replaceRow(profileRow(), buildProfileRow())) rebuild();
}

QWidget* AppSettingsScreen::rowFor(SettingsSection section) const {
  return findChild<QWidget*>(QStringLiteral("SettingsRow_") + settingsSectionName(section));
}

QWidget* AppSettingsScreen::profileRow() const { return findChild<QWidget*>(QStringLiteral("SettingsRow_profile")); }

void AppSettingsScreen::openProfile() {
  // A tap while the profile is already in the pane must not build it a second time.
  if (home::ChatPane::currentDetailArg.value().toString() == kProfileDetailArg) return;
  if (showProfileInPane(homeAround(this))) return;
  // Without a wide home around the screen, the profile opens as the account sheet, if one is
  // installed.
  if (const auto& open = SettingsServices::installed().openAccountSheet) open(this);
}

bool AppSettingsScreen::rowSelected(SettingsSection section) const {
  auto* row = qobject_cast<kit::SettingsListRow*>(rowFor(section));
  // A section without a row on screen counts as not selected.
  return row && row->options().selected;
}

void AppSettingsScreen::paintEvent(QPaintEvent*) { paintPageBackground(this); }

void AppSettingsScreen::resizeEvent(QResizeEvent*) {
  if (_bar) _bar->setGeometry(0, 0, width(), 56);
  // The column gets what the 56-pixel bar leaves: 544 of a height of 600. At a height of 40 the
  // result is 0 and not -16.
  if (_scroll) _scroll->setGeometry(0, 56, width(), std::max(0, height() - 56));
}

QCoro::Task<> AppSettingsScreen::showSettingsMenu() {
  QPointer self(this);
  const AppLocalizations l10n = textsFor(this);
  // The entry closes the menu with a string result and does not start the deletion itself, so the
  // confirmation opens after the menu's answer has arrived.
  const QList<kit::MenuEntry> entries{kit::AppBottomSheetMenuItem(
      kit::Icon::deleteIcon, l10n.deleteAccount(),
      [](QWidget* row) { kit::closeRoute(row, QStringLiteral("delete_account")); }, true)};
  const QString title = l10n.settings();
  kit::WidgetBuilder menu = [entries, title](QWidget*) { return new kit::AppBottomSheetMenu(entries, title); };
  auto sheet = kit::showAppBottomSheet<QString>(this, menu, kit::AppSheetOptions{});
  const std::optional<QString> picked = co_await sheet;
  // An empty optional differs from any string, so a menu closed without a choice also ends here.
  if (!self || picked != QStringLiteral("delete_account")) co_return;
  auto deleting = confirmDeleteAccount();
  co_await deleting;
}

QCoro::Task<> AppSettingsScreen::confirmDeleteAccount() {
  QPointer self(this);
  const AppLocalizations l10n = textsFor(this);
  kit::AppBottomSheetConfirm confirm;
  confirm.title = l10n.attention();
  confirm.message = l10n.deleteAccountConfirmMessage();
  confirm.confirmLabel = l10n.delete_();
  confirm.confirmColor = QColor(kit::kDangerRed);
  confirm.cancelText = l10n.no();
  auto ask = kit::awaitRouteAs<bool>(kit::openAppConfirmSheet(this, confirm));
  const std::optional<bool> answer = co_await ask;
  if (!answer.value_or(false) || !self) co_return;
  // A copy, so the steps keep their own functions while they run, whatever happens to the
  // installed ones.
  const SettingsServices services = SettingsServices::installed();
  std::function<QCoro::Task<std::optional<FailedDeletionStep>>()> steps = [services] {
    return deleteAccountSteps(services);
  };
  auto running = kit::runWithLoadingOverlay(this, steps);
  const std::optional<FailedDeletionStep> failed = co_await running;
  // If the screen has gone while the steps ran, neither the error nor the success sheet is shown;
  // the steps themselves are not undone.
  if (!self) co_return;
  if (failed) {
    // The account stays as the steps left it (signed in when the sign-out never ran).
    kit::ApiErrorSheetRequest request;
    request.title = failed->operation;
    request.methodName = failed->operation;
    request.message = getApiErrorMessageFromException(failed->error);
    request.source.kind = kit::ApiErrorSource::Kind::other;
    request.source.textForm = errorTextForm(failed->error);
    // An installed showError takes the place of the kit's own error sheet.
    auto error = services.showError ? services.showError(this, request) : kit::showApiErrorBottomSheet(this, request);
    co_await error;
    co_return;
  }
  kit::InfoSheetOptions done;
  done.iconColor = QColor::fromRgb(0xFF2E9E5B);
  auto sheet = kit::showInfoBottomSheet(this, l10n.close(), kit::Icon::check, l10n.accountDeleted(), done);
  co_await sheet;
  if (!self) co_return;
  // Returns to the first route after the success sheet. This can remove the screen itself when it
  // was pushed as a page, so nothing may follow that uses its members.
  if (kit::Navigator* root = kit::Navigator::rootOf(this)) root->popUntilFirst();
}

// ---- one section ----

SettingsSectionScreen::SettingsSectionScreen(SettingsSection section, QWidget* parent)
    : QWidget(parent), _section(section) {
  setObjectName(QStringLiteral("SettingsSectionScreen"));
  const AppLocalizations l10n = textsFor(this);
  kit::AppScreenBar::Options bar;
  bar.title = settingsSectionTitle(l10n, section);
  bar.centerTitle = false;
  _bar = new kit::AppScreenBar(bar);
  _bar->setParent(this);
  QList<QWidget*> blocks;
  // The blocks have no parent yet; adding them to the column in scrollingColumn gives them one.
  if (section == SettingsSection::interface) blocks << new InterfaceSection;
  if (section == SettingsSection::chat) blocks << new ChatSection;
  if (section == SettingsSection::about) blocks << new AboutSection << aboutExtraSections(this);
  if (section == SettingsSection::debug) blocks << new DebugSection(this);
  if (section == SettingsSection::permissions) blocks << kit::listSection(permissionsItems(this));
  if (section == SettingsSection::security) {
    // The security rows form one list, and the extra sections follow as separate blocks with the
    // column's spacing between them.
    blocks << kit::listSection({new SecuritySection});
    blocks << securityExtraSections(this);
  }
  if (section == SettingsSection::notifSounds) blocks << kit::listSection(notifSoundsSectionItems());
  if (section == SettingsSection::data) blocks << kit::listSection(dataItems());
  _scroll = scrollingColumn(this, blocks);
}

void SettingsSectionScreen::paintEvent(QPaintEvent*) { paintPageBackground(this); }

// ---- the profile in the pane ----

ProfilePaneScreen::ProfilePaneScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProfilePaneScreen"));
  kit::AppScreenBar::Options bar;
  bar.title = textsFor(this).profile();
  bar.centerTitle = false;
  _bar = new kit::AppScreenBar(bar);
  _bar->setParent(this);
  QList<QWidget*> blocks;
  // Without installed content the pane shows its title bar over an empty column.
  if (const auto& content = SettingsServices::installed().profilePaneContent) blocks << content();
  _scroll = scrollingColumn(this, blocks);
}

void ProfilePaneScreen::paintEvent(QPaintEvent*) { paintPageBackground(this); }

void ProfilePaneScreen::resizeEvent(QResizeEvent*) {
  // The bar and the column are made in the constructor and not replaced later, so unlike the root
  // this needs no null test.
  _bar->setGeometry(0, 0, width(), 56);
  _scroll->setGeometry(0, 56, width(), std::max(0, height() - 56));
}

void SettingsSectionScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  _scroll->setGeometry(0, 56, width(), std::max(0, height() - 56));
}

// ---- navigation ----

bool openSettingsSectionInPane(QWidget* context, SettingsSection section) {
  // Works from the home around context, so it returns false when context is in no home or the home
  // is narrow.
  return showInPane(homeAround(context), section);
}

void openSettingsSection(QWidget* context, SettingsSection section) {
  if (openSettingsSectionInPane(context, section)) {
    // The pane may have been filled from another tab, so the settings tab is brought forward to
    // match it.
    activateSettingsTab();
    return;
  }
  kit::openAppScreen(
      context, [section](QWidget* c) -> QWidget* { return new SettingsSectionScreen(section, c); },
      kit::ScreenPresentation::fullscreen, QStringLiteral("settings-section"), int(section));
}

void activateSettingsTab() {
  const AppData data = currentState().data();
  // The settings tab may be missing from the user's tab order; it is then opened as a hidden tab
  // through the slot at the end.
  if (data.homeTabsOrder.contains(HomeTabId::settings)) {
    if (home::HomeScreen* home = rootHome()) {
      // A home on screen switches its own tab; the installed setter is the fallback for when there
      // is none.
      home->setTab(HomeTabId::settings);
    } else if (const auto& set = SettingsServices::installed().setHomeActiveTab) {
      set(HomeTabId::settings);
    }
    return;
  }
  home::HomeSlots::openHiddenTab.set(HomeTabId::settings);
}

void showSettingsPaneContent(QWidget* context) {
  home::HomeScreen* around = homeAround(context);
  // The profile goes first if it was the last thing shown in the pane; the remembered section is
  // not looked at then.
  if (SettingsPaneMemory::profileShown) {
    if (home::ChatPane::currentDetailArg.value().toString() != kProfileDetailArg) {
      showProfileInPane(around ? around : rootHome());
    }
    return;
  }
  const bool tester = currentState().data().accountIsTester;
  // With nothing remembered yet, the first section shown to this kind of account is opened.
  SettingsSection section = SettingsPaneMemory::lastPaneSection.value_or(firstShownSection(tester));
  // A section remembered from a tester's session is not shown to others.
  if (section == SettingsSection::debug && !tester) section = firstShownSection(false);
  // Opening the section again would replace its screen with a new one and lose the scroll
  // position.
  if (home::ChatPane::currentDetailArg.value().toString() == settingsDetailArg(section)) return;
  showInPane(around ? around : rootHome(), section);
}

void openAppSettingsScreen() {
  kit::Navigator* nav = appNavigator();
  if (!nav || !nav->current()) return;
  // The settings must not open over a locked app.
  if (LockState::isAppLocked(currentState())) return;
  // The page is already on top, and a second call must not stack another on it.
  if (nav->current()->name == QLatin1String("/settings")) return;
  home::HomeScreen* home = rootHome();
  const bool pane = home && home->wideLayout();
  if (pane && nav->routes().size() > 1) {
    // Dialogs, sheets and menus over the home close; a page stays.
    while (nav->canPop() && !nav->current()->opaque()) nav->pop();
  }
  // Counted again after the closing above: with the home alone the tab is enough, while a
  // remaining page or a narrow window gets the settings pushed on top.
  if (nav->routes().size() == 1 && pane) {
    activateSettingsTab();
    return;
  }
  kit::Route* route = nav->push(
      new kit::PageRoute([](QWidget* c) -> QWidget* { return new AppSettingsScreen(AppSettingsScreen::Options{}, c); }));
  // This is the name the check above looks for on the next call.
  route->name = QStringLiteral("/settings");
}

}  // namespace app::settings
