// The kit's gallery: every control in light and dark themes. Without
// arguments it opens a window; with --screenshots DIR it writes one PNG per
// scene and theme into DIR and exits.
//
// --rtl writes the mirrored controls right to left.
//
// --lang CODE takes the texts of a settings screen, a chat deletion sheet, the
// language choice and the newer controls (fields, contact fields and search,
// the other apps' promotion, forms, button pairs, the
// step wizard, the date grid, the install sheet) from the application
// catalogue (right-to-left for ar and fa); with --screenshots it writes those
// scenes and fails when the painted texts differ from the catalogue's.
#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QGridLayout>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPlainTextEdit>
#include <QPaintEngine>
#include <QPushButton>
#include <QScrollArea>
#include <QTextItem>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app_ui_kit/action_button_pair.h"
#include "app_ui_kit/app_promo.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/audio_recorder_sheet.h"
#include "app_ui_kit/update_sheet.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/date_field.h"
#include "app_ui_kit/effects.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/step_wizard.h"
#include "app_ui_kit/voice_waveform.h"
#include "pelorin_chat/l10n/app_localizations.h"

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
  QString barTitle = QStringLiteral("Pelorin UI kit");
  QStringList texts = {};                           // localized scenes: every text they show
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
    const QString title = scene.barTitle;
    _nav->push(new PageRoute([this, page, title](QWidget*) {
      auto* scroll = new QScrollArea;
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      QWidget* content = page ? page() : new QWidget;
      auto* bar = new AppScreenBar({title});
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

// The scenes of the newer controls take their texts from the catalogue, so the
// localized runs show them in each language; the plain run uses English.
// Values that are data, not texts (amounts, dates, version numbers), and the
// fixed texts of the kit's date and select fields come with each scene's list.
const app::AppLocalizations& english() {
  static const app::AppLocalizations en = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  return en;
}

QList<ChoiceItem> languageItems(const app::AppLocalizations& t);
QString languageName(const app::AppLocalizations& t);

// Fields in their states: a required mark, an error beside the label, a
// hidden password, an amount with a suffix, a choice and a date.
QWidget* fieldsScene(const app::AppLocalizations& t) {
  auto* name = new AppFormField({AppFormField::Type::text, t.chatName(), t.chatNameHint(), t.accountNameOfferHelper(), {},
                                 t.fieldRequired()});
  name->setErrorText(t.fieldRequired());
  auto* note = new AppFormField({AppFormField::Type::text, t.walletTransferNoteLabel(), {}, {}, t.walletTransferNoteHint()});
  auto* password = new AppFormField({AppFormField::Type::text, t.facePasswordLabel(), {}, t.facePasswordRules(), {}, {}, nullptr, true});
  password->lineEdit()->setText("secret");
  AppFormField::Options amountOptions;
  amountOptions.type = AppFormField::Type::amount;
  amountOptions.label = t.walletTransferAmountLabel();
  amountOptions.maxIntegerDigits = 12;
  auto* currency = new StyledLabel("USDT", StyledLabel::Role::bodyLarge);
  amountOptions.suffix = currency;
  auto* amount = new AppFormField(amountOptions);
  amount->amountField()->setAmount("1234567.50");
  AppFormField::Options heroOptions;
  heroOptions.type = AppFormField::Type::amount;
  heroOptions.amountStyle = AppAmountFieldStyle::hero;
  heroOptions.label = t.walletTopUp();
  auto* hero = new AppFormField(heroOptions);
  AppSelectField::Options language;
  language.label = t.language();
  language.options = languageItems(t);
  language.value = QVariant(QStringLiteral("ar"));  // shown as the catalogue's name of Arabic
  AppSelectField::Options empty;
  empty.label = t.walletSelectPurse();
  empty.errorText = t.fieldRequired();
  AppDateField::Options date;
  date.label = t.buildDateLabel();
  date.value = QDate(1990, 3, 15);
  AppDateField::Options partial;
  partial.label = t.chatJumpToDate();
  auto* column = new QWidget;
  auto* l = new QVBoxLayout(column);
  l->setContentsMargins(16, 8, 16, 8);
  l->setSpacing(16);
  for (QWidget* w : QList<QWidget*>{name, note, password, amount, hero, new AppSelectField(language), new AppSelectField(empty),
                                    new AppDateField(date), new AppDateField(partial)}) {
    l->addWidget(w);
  }
  return column;
}

QStringList fieldsTexts(const app::AppLocalizations& t) {
  const AppDateFieldLabels fixed;
  return {t.chatName(), FormFieldFrame::decapitalize(t.chatNameHint()), FormFieldFrame::decapitalize(t.accountNameOfferHelper()),
          t.walletTransferNoteLabel(), FormFieldFrame::decapitalize(t.walletTransferNoteHint()), t.facePasswordLabel(),
          FormFieldFrame::decapitalize(t.facePasswordRules()), QString(6, QChar(0x2022)), t.walletTransferAmountLabel(),
          "USDT", QString::fromUtf8("1\u2009234\u2009567.50"), t.walletTopUp(), "0.00", t.language(), t.languageArabic(),
          t.walletSelectPurse(), FormFieldFrame::decapitalize(t.fieldRequired()), QStringLiteral("Выберите"),
          t.buildDateLabel(), "15", "03", "1990", t.chatJumpToDate(), fixed.day, fixed.month, fixed.year, " *"};
}

// The contact kinds (nobody chosen, a chosen contact, the large picker with an
// error and with a contact), the search input and a field of several lines.
QWidget* contactFieldsScene(const app::AppLocalizations& t) {
  auto field = [](AppFormField::Type type, const QString& label, const QString& contact, QWidget* avatar,
                  std::optional<QString> error = std::nullopt) {
    AppFormField::Options o;
    o.type = type;
    o.label = label;
    o.contactName = contact;
    o.contactAvatar = avatar;
    o.onTap = [] {};
    o.errorText = error;
    return new AppFormField(o);
  };
  auto* nobody = field(AppFormField::Type::user, t.walletRecipientLabel(), {}, nullptr);
  auto* someone = field(AppFormField::Type::user, t.walletRecipientLabel(), "Olga Smirnova", new InitialsAvatar("Olga Smirnova", 12));
  auto* heroEmpty = field(AppFormField::Type::userHero, t.walletRecipientHeroHint(), {}, nullptr, t.fieldRequired());
  auto* heroChosen = field(AppFormField::Type::userHero, t.walletRecipientHeroHint(), "Olga Smirnova", nullptr);
  auto* search = new AppSearchInput({t.search()});
  auto* searched = new AppSearchInput({t.search()});
  searched->edit()->setText("Oslo");
  AppFormField::Options note;
  note.label = t.walletTransferNoteLabel();
  note.maxLines = 4;
  auto* lines = new AppFormField(note);
  lines->textInput()->textEdit()->setPlainText("Lisbon\nOslo");
  auto* heroes = new QWidget;
  auto* hl = new QHBoxLayout(heroes);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->addWidget(heroEmpty);
  hl->addWidget(heroChosen);
  auto* c = new QWidget;
  auto* l = new QVBoxLayout(c);
  l->setContentsMargins(16, 8, 16, 8);
  l->setSpacing(16);
  for (QWidget* w : QList<QWidget*>{nobody, someone, heroes, search, searched, lines}) l->addWidget(w);
  l->addStretch();
  return c;
}

QStringList contactFieldsTexts(const app::AppLocalizations& t) {
  return {t.walletRecipientLabel(), "Olga Smirnova", "OS", t.walletRecipientHeroHint(), t.search(), "Oslo",
          t.walletTransferNoteLabel(), "Lisbon"};
}

// The other apps' promotion: the launcher row among settings rows, and the
// sheet it opens. The repository holds no logo images, so the gallery draws
// stand-ins: a coloured tile with a white ring.
void installGalleryLogos() {
  setSisterAppLogoLoader([](SisterApp app) {
    static const QColor colors[] = {QColor(0xE5, 0x6B, 0x1F), QColor(0x32, 0x6A, 0xFB), QColor(0x2E, 0x7D, 0x32), QColor(0x8E, 0x24, 0xAA)};
    QPixmap logo(56, 56);
    logo.fill(colors[int(app)]);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 5));
    p.drawEllipse(QRectF(15, 15, 26, 26));
    return logo;
  });
}

QList<AppPromoTab> promoTabs(const QString& languageCode) {
  const QString code = canonicalLanguageCode(languageCode);
  return {{SisterApp::tavrel, "Tavrel", SisterAppPromo::promoSubtitleFor(SisterApp::tavrel, code), [] {}},
          {SisterApp::hushvaneApp, "Hushvane", SisterAppPromo::promoSubtitleFor(SisterApp::hushvaneApp, code), [] {}},
          {SisterApp::crobbet, "Crobbet", SisterAppPromo::promoSubtitleFor(SisterApp::crobbet, code), [] {}}};
}

QWidget* promoScene(const app::AppLocalizations& t) {
  installGalleryLogos();
  SettingsListRow::Options about{t.about()};
  about.icon = Icon::infoOutline;
  about.showChevron = true;
  about.onTap = [] {};
  auto* rest = new QWidget;
  rest->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  return column({settingsListSection(t.infoSection(), {new SettingsListRow(about),
                                                       new AppPromoLauncherRow(ourAppsTitle(t.localeName()), promoTabs(t.localeName()))}),
                 rest});
}

QStringList promoRowTexts(const app::AppLocalizations& t) { return {t.infoSection(), t.about(), ourAppsTitle(t.localeName())}; }

void openPromoSheet(QWidget* home, const app::AppLocalizations& t) {
  auto task = showAppPromoSheet(home, promoTabs(t.localeName()), ourAppsTitle(t.localeName()));
  Q_UNUSED(task);
}

QStringList promoSheetTexts(const app::AppLocalizations& t) {
  QStringList texts{ourAppsTitle(t.localeName())};
  for (const AppPromoTab& tab : promoTabs(t.localeName())) texts << tab.title << tab.subtitle;
  return texts;
}

// Button pairs: two short labels side by side, a long one stacked.
QWidget* pairsScene(const app::AppLocalizations& t) {
  auto button = [](bool primary, const QString& label) -> QWidget* {
    BusyButton* b = primary ? static_cast<BusyButton*>(new PrimaryButton(PrimaryButton::Options{label, Icon::none, {}, Qt::white, QMargins()}))
                            : new SecondaryButton(label);
    b->setOnPressed([] {});
    return b;
  };
  auto* shortPair = new ActionButtonPair(button(true, t.delete_()), button(false, t.cancel()));
  auto* longPair = new ActionButtonPair(button(true, t.copyReportAndContinue()), button(false, t.continueWithoutCopying()));
  auto* c = new QWidget;
  auto* l = new QVBoxLayout(c);
  l->setContentsMargins(16, 8, 16, 8);
  l->setSpacing(24);
  l->addWidget(shortPair);
  l->addWidget(longPair);
  l->addStretch();
  return c;
}

QStringList pairsTexts(const app::AppLocalizations& t) {
  return {t.delete_(), t.cancel(), t.copyReportAndContinue(), t.continueWithoutCopying()};
}

// A short form in a sheet: a title bar with the close button, two fields, the
// submit at the bottom.
QWidget* formSheet(const app::AppLocalizations& t) {
  auto* name = new AppFormField({AppFormField::Type::text, t.chatName(), t.chatNameHint()});
  auto* note = new AppFormField({AppFormField::Type::text, t.walletTransferNoteLabel(), {}, t.walletTransferNoteHint()});
  AppForm::Options o;
  o.title = t.renameGroup();
  o.submitLabel = t.ok();
  o.fields.push_back({[] { return std::optional<QString>(); }, {}, [name](const AppFormFieldHooks& h) { return name->bind(h); }});
  o.fields.push_back({[] { return std::optional<QString>(); }, {}, [note](const AppFormFieldHooks& h) { return note->bind(h); }});
  name->lineEdit()->setText(t.chatsListFilterFavorites());
  return new AppBottomSheetBody(new AppForm(std::move(o)), QMargins(16, 8, 16, 16));
}

QStringList formSheetTexts(const app::AppLocalizations& t) {
  return {t.renameGroup(), t.chatName(), t.chatsListFilterFavorites(), t.walletTransferNoteLabel(),
          FormFieldFrame::decapitalize(t.walletTransferNoteHint()), t.ok()};
}

QWidget* wizardScene(const app::AppLocalizations& t) {
  auto* wizard = new StepWizard({{t.hvWizardStepInstall(), t.hvWizardStepInstallHint(), t.hvInstallAction(), [] {}},
                                 {t.hvWizardStepPair(), t.hvWizardStepPairHint(), t.hvConnect(), [] {}},
                                 {t.hvWizardStepWrite(), t.hvWizardStepWriteHint(), {}, nullptr}},
                                1);
  auto* bar = new SelectionBottomBar({{Icon::reply, t.messageReply(), [] {}}, {Icon::forward, t.messageForward(), [] {}}},
                                     {{Icon::copy, t.copy(), [] {}}},
                                     SelectionBarAction{Icon::deleteIcon, t.delete_(), [] {}, true});
  bar->setMinimumHeight(68);
  return column({wizard, gap(24), bar}, 0, QMargins(16, 8, 0, 8));
}

QStringList wizardTexts(const app::AppLocalizations& t) {
  // A finished step shows only its title; the bar's actions are icons.
  return {t.hvWizardStepInstall(), t.hvWizardStepPair(), t.hvWizardStepPairHint(), t.hvConnect(), t.hvWizardStepWrite(),
          t.hvWizardStepWriteHint(), "2", "3"};
}

// A recording that runs for the picture: 65 s in, with some amplitude.
class GallerySession : public RecordingSession {
 public:
  QCoro::Task<RecordingResult> stop() override { co_return RecordingResult{}; }
  void cancel() override {}
};

QCoro::Task<std::shared_ptr<RecordingSession>> startGallerySession() {
  auto session = std::make_shared<GallerySession>();
  std::shared_ptr<RecordingSession> started = session;
  QTimer::singleShot(0, session.get(), [s = session.get()] {
    emit s->elapsedChanged(std::chrono::milliseconds(65900));
    for (int i = 0; i < 90; ++i) emit s->amplitude(0.5 + 0.5 * std::sin(i * 0.4));
  });
  co_return started;
}

QCoro::Task<bool> neverDiscard(QWidget*) { co_return false; }

// An installer 40 % into its download (or done at once, for the ready stage).
class GalleryInstaller : public UpdateInstaller {
 public:
  explicit GalleryInstaller(bool done) : _done(done) {}
  std::optional<double> progress() const override { return 0.4; }
  qint64 receivedBytes() const override { return 34 * 1024 * 1024; }
  std::optional<qint64> totalBytes() const override { return 85 * 1024 * 1024; }
  QCoro::Task<bool> download() override {
    if (!_done) {
      auto idle = kitClock().sleep(std::chrono::hours(1));
      co_await idle;
    }
    co_return _done;
  }
  void cancel() override {}
  QCoro::Task<> installAndExit() override { co_return; }

 private:
  bool _done;
};

QString galleryBytes(qint64 n) { return QStringLiteral("%1 MB").arg(double(n) / (1024 * 1024), 0, 'f', 1); }

UpdateInstallTexts installTexts(const app::AppLocalizations& t) {
  return {t.updateAvailableLabel(), t.versionLabel() + " 2.4.0", t.updateDownloadingLabel(), t.updatePreparingLabel(),
          t.updateInstallReadyLabel(), t.updateDownloadFailed(), t.cancel(), t.updateInstallAndRestart(), t.updateOpenSiteAction(),
          {t.updateCloseWhileDownloading(), t.updateCloseWhenReady(), t.close(), t.cancel()}};
}

void openInstallSheet(QWidget* home, bool done, const app::AppLocalizations& t) {
  auto task = showAppUpdateInstallSheet(home, std::make_shared<GalleryInstaller>(done), nullptr, installTexts(t), galleryBytes);
  Q_UNUSED(task);
  QApplication::processEvents();
}

QStringList installDownloadingTexts(const app::AppLocalizations& t) {
  const GalleryInstaller i(false);
  return {t.updateAvailableLabel(), t.versionLabel() + " 2.4.0", t.updateDownloadingLabel(), t.cancel(),
          updateProgressLine(i.receivedBytes(), i.totalBytes(), t.updatePreparingLabel(), galleryBytes)};
}

void openDayGrid(QWidget* home) {
  if (auto* date = home->findChildren<AppDateField*>().value(1)) {
    auto task = date->openPicker();
    Q_UNUSED(task);
  }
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
      {"form_fields", {480, 1040}, [] { return fieldsScene(english()); }, nullptr},
      {"form_contact_fields", {480, 720}, [] { return contactFieldsScene(english()); }, nullptr},
      {"app_promo_row", {480, 320}, [] { return promoScene(english()); }, nullptr},
      {"app_promo_sheet", {420, 640}, [] { return promoScene(english()); }, [](QWidget* h) { openPromoSheet(h, english()); }},
      {"step_wizard_selection_bar", {420, 520}, [] { return wizardScene(english()); }, nullptr},
      {"voice_waveform", {420, 200},
       [] {
         auto* waveform = new VoiceWaveform;
         for (int i = 0; i < 120; ++i) waveform->append(0.5 + 0.5 * std::sin(i * 0.35) * std::cos(i * 0.05));
         auto* elapsed = new StyledLabel(formatRecordingElapsed(std::chrono::milliseconds(65900)), StyledLabel::Role::titleLarge,
                                         Qt::AlignHCenter);
         return column({elapsed, gap(16), waveform}, 0, QMargins(16, 8, 16, 8));
       },
       nullptr},
      {"audio_recorder_sheet", {420, 480}, rowsScene,
       [](QWidget* h) {
         auto task = showAudioRecorderSheet(h, {"Voice message", "Cancel", [] { return startGallerySession(); },
                                                [](QWidget* w) { return neverDiscard(w); }, nullptr});
         Q_UNUSED(task);
         QApplication::processEvents();
       }},
      {"update_offer_sheet", {420, 640}, rowsScene,
       [](QWidget* h) {
         auto task = showAppUpdateOfferSheet(h, {"Chats open faster after a restart", "Voice messages keep playing in the background",
                                                 "Fixed a rare crash when sending large files"},
                                             {"New version available", "Version 2.4.0", QString("Released on 3 May 2024"),
                                              "What's new", "Update"});
         Q_UNUSED(task);
       }},
      {"update_install_downloading", {420, 520}, rowsScene, [](QWidget* h) { openInstallSheet(h, false, english()); }},
      {"update_install_ready", {420, 520}, rowsScene, [](QWidget* h) { openInstallSheet(h, true, english()); }},
      {"matrix_wallpaper", {420, 480},
       [] {
         auto* wall = new MatrixWallpaper;
         wall->setMinimumHeight(420);
         return wall;
       },
       nullptr},
      {"action_button_pair", {360, 320}, [] { return pairsScene(english()); }, nullptr},
      {"form_sheet", {420, 640}, rowsScene, [](QWidget* h) { openAppBottomSheet(h, [](QWidget*) { return formSheet(english()); }); }},
      {"date_day_grid", {420, 640}, [] { return fieldsScene(english()); }, openDayGrid},
  };
}

// The localized scenes take every text from the catalogue.
QList<ChoiceItem> languageItems(const app::AppLocalizations& t) {
  return {{t.languageSystem(), QString()}, {t.languageEnglish(), "en"},  {t.languageRussian(), "ru"},
          {t.languageTurkish(), "tr"},     {t.languageSpanish(), "es"},  {t.languagePortuguese(), "pt"},
          {t.languageFrench(), "fr"},      {t.languagePersian(), "fa"},  {t.languageArabic(), "ar"},
          {t.languageBengali(), "bn"}};
}

QString languageName(const app::AppLocalizations& t) {
  for (const ChoiceItem& item : languageItems(t)) {
    if (item.value.toString() == t.localeName()) return item.title;
  }
  return t.languageSystem();
}

QWidget* localizedSettingsPage(const app::AppLocalizations& t) {
  SettingsListRow::Options lang{t.language()};
  lang.icon = Icon::settings;
  lang.trailingText = languageName(t);
  lang.showChevron = true;
  lang.onTap = [] {};
  SettingsListRow::Options theme{t.theme()};
  theme.icon = Icon::star;
  theme.trailingText = t.themeSystem();
  theme.showChevron = true;
  theme.onTap = [] {};
  SettingsListRow::Options notif{t.notifications()};
  notif.icon = Icon::bell;
  notif.trailing = new SettingsSwitch(true);
  notif.splitTrailing = true;
  notif.onTap = [] {};
  SettingsListRow::Options logout{t.tooltipLogout()};
  logout.icon = Icon::logout;
  logout.showChevron = true;
  SettingsListRow::Options danger{t.deleteAccount()};
  danger.icon = Icon::deleteIcon;
  danger.danger = true;
  // Takes the height the sections do not need, so they keep their own spacing.
  auto* rest = new QWidget;
  rest->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  return column({settingsListSection(t.interface(), {new SettingsListRow(lang), new SettingsListRow(theme),
                                                     new SettingsListRow(notif)}),
                 settingsListSection(t.profile(), {new SettingsListRow(logout), new SettingsListRow(danger)}), rest});
}

// The day grid shows the day numbers under the fixed title of its part.
QStringList dayGridTexts() {
  QStringList texts{AppDateFieldLabels().day};
  for (int d = 1; d <= 31; ++d) texts << QString::number(d);
  return texts;
}

QList<Scene> localizedScenes(const app::AppLocalizations& t) {
  auto page = [t] { return localizedSettingsPage(t); };
  const QStringList pageTexts{t.settings(), t.interface(), t.language(), languageName(t), t.theme(),
                              t.themeSystem(), t.notifications(), t.profile(), t.tooltipLogout(), t.deleteAccount()};
  QStringList choiceTexts = pageTexts;
  choiceTexts << t.language() << t.search();
  for (const ChoiceItem& item : languageItems(t)) choiceTexts << item.title;
  return {
      {"settings", {480, 520}, page, nullptr, t.settings(), pageTexts},
      {"confirm_delete_chat", {480, 640}, page,
       [t](QWidget* h) {
         openAppConfirmBottomSheet(h, t.cancel(), t.delete_(), Icon::deleteIcon, t.deleteChatBody(),
                                   {false, QColor(kDangerRed), t.deleteChatQuestion()});
       },
       t.settings(), pageTexts + QStringList{t.deleteChatQuestion(), t.deleteChatBody(), t.cancel(), t.delete_()}},
      {"language_choice", {480, 820}, page,
       [t](QWidget* h) {
         openSingleChoiceSheet(h, languageItems(t),
                               {QVariant(t.localeName()), t.language(), SingleChoiceSearch{t.search(), t.nothingFound(), 8}});
       },
       t.settings(), choiceTexts},
      {"form_fields", {480, 1040}, [t] { return fieldsScene(t); }, nullptr, t.settings(), fieldsTexts(t) << t.settings()},
      {"form_contact_fields", {480, 720}, [t] { return contactFieldsScene(t); }, nullptr, t.settings(),
       contactFieldsTexts(t) << t.settings()},
      {"app_promo_row", {480, 320}, [t] { return promoScene(t); }, nullptr, t.settings(), promoRowTexts(t) << t.settings()},
      {"app_promo_sheet", {420, 640}, [t] { return promoScene(t); }, [t](QWidget* h) { openPromoSheet(h, t); }, t.settings(),
       promoRowTexts(t) + promoSheetTexts(t) << t.settings()},
      {"form_sheet", {420, 640}, page,
       [t](QWidget* h) { openAppBottomSheet(h, [t](QWidget*) { return formSheet(t); }); }, t.settings(),
       pageTexts + formSheetTexts(t)},
      {"action_button_pair", {360, 320}, [t] { return pairsScene(t); }, nullptr, t.settings(), pairsTexts(t) << t.settings()},
      {"step_wizard_selection_bar", {420, 520}, [t] { return wizardScene(t); }, nullptr, t.settings(),
       wizardTexts(t) << t.settings()},
      {"date_day_grid", {420, 640}, [t] { return fieldsScene(t); }, openDayGrid, t.settings(),
       fieldsTexts(t) << t.settings() << dayGridTexts()},
      {"update_install_downloading", {420, 520}, page, [t](QWidget* h) { openInstallSheet(h, false, t); }, t.settings(),
       pageTexts + installDownloadingTexts(t)},
  };
}

// A paint device that keeps the text of every text item painted on it.
class TextRecorder : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : _size(size) {}
  QPaintEngine* paintEngine() const override { return &_engine; }
  const QStringList& fragments() const { return _engine.fragments; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return _size.width();
      case PdmHeight: return _size.height();
      case PdmWidthMM: return _size.width() * 254 / 960;
      case PdmHeightMM: return _size.height() * 254 / 960;
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { fragments << item.text(); }
    Type type() const override { return User; }
    QStringList fragments;
  };
  QSize _size;
  mutable Engine _engine;
};

QString withoutSpaces(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (!c.isSpace()) out += c;
  }
  return out;
}

// True when the application font and its fallbacks have a glyph for every
// character (glyph 0 is the box a font draws for a missing character).
bool glyphsFound(const QString& text) {
  QTextLayout layout(text, QApplication::font());
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) {
    if (run.glyphIndexes().contains(0)) return false;
  }
  return true;
}

// True when a run of consecutive pieces spells the text (a text may be
// painted as several pieces: one per line, script or font). Pieces of a
// right-to-left line come in visual order, so a line mixing directions (a
// number or a Latin name in Arabic) is accepted when its pieces hold exactly
// the text's characters.
bool spelledBy(const QStringList& pieces, const QString& text) {
  auto sorted = [](QString s) {
    std::sort(s.begin(), s.end());
    return s;
  };
  const QString letters = sorted(text);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    QString run;
    for (qsizetype j = i; j < pieces.size() && run.size() < text.size(); ++j) {
      run += pieces[j];
      if (run == text || (run.size() == text.size() && sorted(run) == letters)) return true;
    }
  }
  return false;
}

// Compares what the window paints with the scene's catalogue texts: every
// text must be painted whole by one widget (not elided), every painted piece
// must come from one of them (no English left over), and the fonts must have
// a glyph for every character.
QStringList textProblems(QWidget* window, const Scene& scene, const QString& shot) {
  QList<QStringList> painted;  // per widget, its pieces without spaces
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->size().isEmpty()) continue;
    TextRecorder recorder(w->size());
    w->render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
    QStringList pieces;
    for (const QString& f : recorder.fragments()) {
      if (const QString bare = withoutSpaces(f); !bare.isEmpty()) pieces << bare;
    }
    if (!pieces.isEmpty()) painted << pieces;
  }
  QStringList problems;
  for (const QString& text : scene.texts) {
    if (!glyphsFound(text)) problems << QStringLiteral("%1: \"%2\" has characters no font covers").arg(shot, text);
    const QString bare = withoutSpaces(text);
    const bool found = std::any_of(painted.begin(), painted.end(), [&](const QStringList& p) { return spelledBy(p, bare); });
    if (!found) problems << QStringLiteral("%1: \"%2\" is not painted whole").arg(shot, text);
  }
  for (const QStringList& pieces : painted) {
    for (const QString& f : pieces) {
      const bool known = std::any_of(scene.texts.begin(), scene.texts.end(),
                                     [&](const QString& t) { return withoutSpaces(t).contains(f); });
      if (!known) problems << QStringLiteral("%1: \"%2\" is painted but is no catalogue text").arg(shot, f);
    }
  }
  return problems;
}

class AlwaysOffline : public OnlineStatusSource {
 public:
  bool online() const override { return false; }
  std::optional<OfflineDiagnostics> offlineDiagnostics() const override { return OfflineDiagnostics{}; }
};

int writeScreenshots(const QString& dir, const QList<Scene>& all) {
  QDir().mkpath(dir);
  Motion::setReduced(true);
  int written = 0;
  QStringList problems;
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const Scene& scene : all) {
      AlwaysOffline offline;
      if (scene.name == "toast") OnlineStatusSource::registerSource(&offline);
      GalleryWindow window(scene, b);
      window.show();
      QApplication::processEvents();
      if (scene.open) scene.open(window.home());
      QApplication::processEvents();
      const QString shot = QStringLiteral("%1_%2").arg(scene.name, b == Brightness::dark ? "dark" : "light");
      if (window.grab().save(QStringLiteral("%1/%2.png").arg(dir, shot))) ++written;
      if (!scene.texts.isEmpty()) problems << textProblems(&window, scene, shot);
      LoadingOverlay::hide();
      OnlineStatusSource::registerSource(nullptr);
    }
  }
  for (const QString& p : problems) std::fprintf(stderr, "%s\n", qPrintable(p));
  return written == int(all.size()) * 2 && problems.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  auto value = [&args](const char* option) {
    const int at = int(args.indexOf(option));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
  };
  std::optional<app::AppLocalizations> l10n;
  if (const QString lang = value("--lang"); !lang.isEmpty()) {
    try {
      l10n = app::lookupAppLocalizations(app::AppLocale::fromName(lang));
    } catch (const app::AppLocalizationsError& e) {
      std::fprintf(stderr, "%s\n", qPrintable(e.message()));
      return 2;
    }
    QApplication::setLayoutDirection(QLocale(l10n->localeName()).textDirection());
    // Noto fonts (scripts/setup.sh installs them) rather than whatever the
    // system picks: the language's script first, then Latin and Cyrillic.
    QStringList families{"Noto Sans"};
    const QLocale::Script script = QLocale(l10n->localeName()).script();
    if (script == QLocale::ArabicScript) families.prepend("Noto Sans Arabic UI");
    if (script == QLocale::BanglaScript) families.prepend("Noto Sans Bengali UI");
    QFont font = QApplication::font();
    font.setFamilies(families);
    QApplication::setFont(font);
  }
  // --rtl: the mirrored controls right to left, with their English texts.
  const bool rtl = args.contains("--rtl");
  if (rtl) QApplication::setLayoutDirection(Qt::RightToLeft);
  if (const QString dir = value("--screenshots"); !dir.isEmpty()) {
    QList<Scene> chosen = l10n ? localizedScenes(*l10n) : scenes();
    if (rtl) {
      // The newer controls are shown right to left in Arabic by the ar run.
      const QStringList mirrored{"settings_rows", "single_choice_search", "menu_popup"};
      chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [&](const Scene& sc) { return !mirrored.contains(sc.name); }),
                   chosen.end());
    }
    return writeScreenshots(dir, chosen);
  }
  const Brightness b = args.contains("--dark") ? Brightness::dark : Brightness::light;
  Scene all{"all", {520, 820}, [] { return column({buttonsScene(), pillsScene(), rowsScene(), cardsScene()}); }, nullptr};
  if (l10n) all = localizedScenes(*l10n).first();
  GalleryWindow window(all, b);
  window.setWindowTitle("Pelorin UI kit gallery");
  window.show();
  return app.exec();
}
