// The kit's gallery: every control in light and dark themes. Without
// arguments it opens a window; with --screenshots DIR it writes one PNG per
// scene and theme into DIR and exits.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"

using namespace kit;

namespace {

QWidget* section(const QString& title, QWidget* body) {
  return column({new SettingsSectionHeader(title), body, gap(16)});
}

QWidget* row(const QList<QWidget*>& children, int spacing = 12) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(16, 4, 16, 4);
  l->setSpacing(spacing);
  for (QWidget* c : children) l->addWidget(c);
  l->addStretch();
  return w;
}

QWidget* buttonsScene() {
  auto* primary = new PrimaryButton("Send message");
  primary->setOnPressed([] {});
  auto* busy = new PrimaryButton("Saving");
  busy->setOnPressedAsync([]() -> QCoro::Task<> { co_await kitClock().sleep(std::chrono::hours(1)); });
  busy->click();
  auto* secondary = new SecondaryButton(SecondaryButton::Options{"Share", Icon::share});
  secondary->setOnPressed([] {});
  auto* disabled = new PrimaryButton("Disabled");
  auto* fab = new PrimaryFab(Icon::add, "New chat");
  auto* link = new AppTextLink("Show more", Icon::expandMore);
  return column({section("Buttons", column({primary, gap(8), busy, gap(8), column({secondary}, 0, QMargins(12, 0, 12, 0)),
                                             gap(8), disabled})),
                 section("Floating button and link", row({fab, link}))});
}

QWidget* pillsScene() {
  auto* pills = row({new SelectedPill(new InitialsAvatar("Anna Petrova", 12), "Anna Petrova"),
                     new SelectedPill(new InitialsAvatar("Igor K", 12), "Igor K", Icon::none, true),
                     new SelectedPill(new InitialsAvatar("Mia", 12), "Mia", Icon::expandMore)});
  QList<QWidget*> badges;
  for (int count : {1, 7, 42, 99, 120}) badges << new BadgeCapsule(count);
  auto* switcher = new PillSegmentedSwitcher({"My code", "Scan"}, 0);
  auto* switches = row({new SettingsSwitch(true), new SettingsSwitch(false)});
  auto* chips = row({new AppActionChip({Icon::reply, QString(), [] {}, std::nullopt, "Reply"}),
                     new AppActionChip({Icon::none, "Aa", [] {}}),
                     new AppActionChip({Icon::deleteIcon, QString(), [] {}, QColor(kDangerRed)}),
                     new AppActionChip({Icon::pin})});
  return column({section("Pills", pills), section("Badges", row(badges, 8)), section("Segmented switcher", row({switcher})),
                 section("Switches", switches), section("Action chips", chips)});
}

QWidget* rowsScene() {
  SettingsListRow::Options lang{"Language"};
  lang.icon = Icon::settings;
  lang.trailingText = "English";
  lang.showChevron = true;
  lang.onTap = [] {};
  SettingsListRow::Options notif{"Notifications", "Message previews and sounds"};
  notif.icon = Icon::bell;
  notif.trailing = new SettingsSwitch(true);
  notif.splitTrailing = true;
  notif.onTap = [] {};
  SettingsListRow::Options longValue{"Time zone"};
  longValue.icon = Icon::star;
  longValue.trailingText = "Europe/Amsterdam (Central European Time)";
  SettingsListRow::Options danger{"Delete account", "This cannot be undone"};
  danger.icon = Icon::deleteIcon;
  danger.danger = true;
  SettingsListRow::Options logout{"Sign out"};
  logout.icon = Icon::logout;
  logout.showChevron = true;
  return column({settingsListSection("General", {new SettingsListRow(lang), new SettingsListRow(notif),
                                                 new SettingsListRow(longValue)}),
                 settingsListSection("Account", {new SettingsListRow(logout), new SettingsListRow(danger)}),
                 updateAvailableRow("Update available", "Version 1.3 is ready to install", [] {}),
                 facePasswordSettingsRows(AccountPasswordState::notSet, [] {}, [] {})});
}

QWidget* cardsScene() {
  auto* hint = new WarningHintCard("Keep your password safe", "Anyone with this password can sign in with your face.");
  auto* highlight = buildHighlightedText(QString::fromUtf8("İbrahim wrote: the İBRAHİM family archive"),
                                         QString::fromUtf8("İbrahim"), TextStyle{15, 400, QColor(0x30, 0x30, 0x30)});
  auto* select = new AppSelectBox(QString(), QStringLiteral("Выберите"));
  auto* selectFilled = new AppSelectBox(QStringLiteral("Amsterdam"), QStringLiteral("Выберите"));
  auto* contact = new ContactRow("Olga Smirnova", new InitialsAvatar("Olga Smirnova", 18));
  auto* placeholder = new EmptyMainPlaceholder("Select a chat to start messaging", 24.0);
  placeholder->setMinimumHeight(220);
  return column({section("Card header", new CardHeaderBar("Pelorin apps")),
                 section("Hint card", column({hint}, 0, QMargins(16, 0, 16, 0))),
                 section("Search highlight", column({highlight}, 0, QMargins(16, 0, 16, 0))),
                 section("Select boxes", column({select, gap(8), selectFilled}, 0, QMargins(16, 0, 16, 0))),
                 section("Contact row", contact), section("Empty pane", placeholder)});
}

struct Scene {
  QString name;
  QSize size;
  std::function<QWidget*()> page;                   // the home page
  std::function<void(QWidget* home)> open;          // what to open over it
};

class GalleryWindow : public QWidget {
 public:
  GalleryWindow(const Scene& scene, Brightness b) {
    ThemeData::install(this, ThemeData::forBrightness(b));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    _nav = new Navigator;
    l->addWidget(new NoInternetBanner(_nav));
    resize(scene.size);
    auto page = scene.page;
    _nav->push(new PageRoute([this, page](QWidget*) {
      auto* scroll = new QScrollArea;
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      QWidget* content = page ? page() : new QWidget;
      auto* bar = new AppScreenBar({QStringLiteral("Pelorin UI kit")});
      scroll->setWidget(column({bar, gap(8), content}));
      QPalette pal = scroll->palette();
      pal.setColor(QPalette::Window, ListColors::background(this));
      scroll->setPalette(pal);
      scroll->setAutoFillBackground(true);
      _home = content;
      return scroll;
    }));
    LastPointerPosition::install(this);
  }
  QWidget* home() const { return _home; }

 private:
  Navigator* _nav;
  QWidget* _home = nullptr;
};

QList<ChoiceItem> cities(int n) {
  const QStringList names{"Amsterdam", "Berlin", "Lisbon", "Madrid", "Oslo", "Paris", "Prague", "Riga",
                          "Rome", "Sofia", "Tallinn", "Vienna", "Vilnius", "Warsaw", "Zagreb"};
  QList<ChoiceItem> items;
  for (int i = 0; i < n; ++i) items.append({names[i % names.size()], i});
  return items;
}

QWidget* menuContent(QWidget*) {
  return new AppBottomSheetMenu({AppBottomSheetMenuItem(Icon::reply, "Reply", nullptr),
                                 AppBottomSheetMenuItem(Icon::forward, "Forward", nullptr),
                                 AppBottomSheetMenuItem(Icon::copy, "Copy text", nullptr),
                                 AppBottomSheetMenuItem(Icon::pin, "Pin", nullptr),
                                 AppBottomSheetMenuItem(Icon::deleteIcon, "Delete", nullptr, true)});
}

QList<Scene> scenes() {
  return {
      {"buttons", {480, 520}, buttonsScene, nullptr},
      {"pills_badges_chips", {480, 560}, pillsScene, nullptr},
      {"settings_rows", {480, 760}, rowsScene, nullptr},
      {"cards_and_rows", {480, 820}, cardsScene, nullptr},
      {"confirm_sheet_card", {800, 560}, rowsScene,
       [](QWidget* h) {
         openAppConfirmBottomSheet(h, "Cancel", "Delete", Icon::deleteIcon, "Delete this chat for everyone?",
                                   {false, QColor(kDangerRed), "Delete chat"});
       }},
      {"info_bottom_sheet", {420, 640}, rowsScene,
       [](QWidget* h) { openInfoBottomSheet(h, "Got it", Icon::infoOutline, "Your message was saved to Favourites.", {}); }},
      {"single_choice_search", {800, 640}, rowsScene,
       [](QWidget* h) {
         openSingleChoiceSheet(h, cities(12), {QVariant(2), "City", SingleChoiceSearch{"Search", "Nothing found", 8}});
       }},
      {"multi_toggle", {800, 640}, rowsScene,
       [](QWidget* h) {
         openMultiToggleSheet(h, "Levels", "All levels",
                              {{"Debug", 0}, {"Info", 1}, {"Warning", 2}, {"Error", 3}}, {1, 2});
       }},
      {"menu_popup", {800, 560}, buttonsScene,
       [](QWidget* h) {
         LastPointerPosition::record(QPointF(420, 140));
         openAppBottomSheet(h, menuContent);
       }},
      {"tile_menu", {420, 640}, rowsScene,
       [](QWidget* h) {
         openAppBottomSheet(h, [](QWidget*) {
           QList<QWidget*> tiles;
           const QList<std::pair<Icon, QString>> t{{Icon::camera, "Camera"}, {Icon::image, "Gallery"},
                                                   {Icon::file, "File"},     {Icon::person, "Contact"},
                                                   {Icon::mic, "Voice"},     {Icon::star, "Favourites"},
                                                   {Icon::chat, "Poll"}};
           for (const auto& [icon, label] : t) tiles << new AppBottomSheetTileItem(icon, QColor(kBrandBlue), label);
           return appBottomSheetTileMenu("Attach", Qt::AlignHCenter, 1, tiles);
         });
       }},
      {"api_error_sheet", {800, 560}, rowsScene,
       [](QWidget* h) {
         ApiErrorSheetRequest r;
         r.methodName = "SendChatMessage";
         r.showShare = true;
         r.source = {ApiErrorSource::Kind::business, 17, "The chat is read-only for you."};
         openApiErrorBottomSheet(h, r);
       }},
      {"offline_diagnostics", {420, 640}, rowsScene,
       [](QWidget* h) {
         openOfflineDiagnosticsSheet(h, {OfflineDiagnostics::Trigger::symptoms, 3, QDateTime(QDate(2024, 5, 1), QTime(9, 41, 5)),
                                         {ConnectionKind::wifi, ConnectionKind::vpn}, "Connection timed out"});
       }},
      {"toast", {480, 520}, buttonsScene,
       [](QWidget* h) { showApplicationToast(h, "Report copied to clipboard", Icon::copy); }},
      {"loading_overlay", {480, 520}, buttonsScene, [](QWidget* h) { LoadingOverlay::show(h, "Uploading…", true); }},
  };
}

class AlwaysOffline : public OnlineStatusSource {
 public:
  bool online() const override { return false; }
  std::optional<OfflineDiagnostics> offlineDiagnostics() const override { return OfflineDiagnostics{}; }
};

int writeScreenshots(const QString& dir) {
  QDir().mkpath(dir);
  Motion::setReduced(true);
  int written = 0;
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const Scene& scene : scenes()) {
      AlwaysOffline offline;
      if (scene.name == "toast") OnlineStatusSource::registerSource(&offline);
      GalleryWindow window(scene, b);
      window.show();
      QApplication::processEvents();
      if (scene.open) scene.open(window.home());
      QApplication::processEvents();
      const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, scene.name, b == Brightness::dark ? "dark" : "light");
      if (window.grab().save(file)) ++written;
      LoadingOverlay::hide();
      OnlineStatusSource::registerSource(nullptr);
    }
  }
  return written == int(scenes().size()) * 2 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int at = int(args.indexOf("--screenshots"));
  if (at >= 0 && at + 1 < args.size()) return writeScreenshots(args[at + 1]);
  const Brightness b = args.contains("--dark") ? Brightness::dark : Brightness::light;
  Scene all{"all", {520, 820}, [] { return column({buttonsScene(), pillsScene(), rowsScene(), cardsScene()}); }, nullptr};
  GalleryWindow window(all, b);
  window.setWindowTitle("Pelorin UI kit gallery");
  window.show();
  return app.exec();
}
