// Screenshots of the message menu (on a text, on a picture, in the starred
// list), the reaction chips and strip, the selection check, forward chips
// and the text sheet, light and dark, written to
// $PELORIN_SCREENSHOT_DIR; each also checks what it shows.
#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/message_actions/chat_message_actions.h"
#include "ui/message_actions/forward_preview.h"
#include "ui/message_lines/message_chip_thumb.h"
#include "ui/message_actions/message_menu_popup.h"
#include "ui/message_actions/selectable_text_sheet.h"
#include "ui/message_actions/selection_check_indicator.h"
#include <QHBoxLayout>
#include "pelorin_chat/l10n/app_localizations.h"
#include <QPainter>
#include "ui/message_actions/message_reaction_chips_row.h"
#include "ui/message_actions/reaction_picker_strip.h"
#include "widgets_app.h"

namespace app {
namespace {

// Without the environment variable the pictures go to a folder under the system's temporary path.
// The folder is created on each call, which does nothing if it exists.
QString shotDir() {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/message_actions_screenshots");
  QDir().mkpath(dir);
  return dir;
}

// ASSERT returns from this helper only. A picture that can't be written marks the test as failed,
// but the test goes on.
void save(QWidget& w, const QString& name, bool dark) {
  const QString path = shotDir() + "/" + name + (dark ? "_dark" : "_light") + ".png";
  ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

ChatMessage message(QString text, std::optional<QString> meta = std::nullopt) {
  ChatMessageFields f;
  f.id = "m1";
  f.chatId = "c1";
  f.text = std::move(text);
  f.meta = std::move(meta);
  // Tests the field, not the parameter, which has been moved from by now.
  if (f.meta) f.type = "file";
  return ChatMessage(f);
}

// A window with a navigator, in the theme.
struct Stage {
  QWidget window;
  kit::Navigator* nav;
  QWidget* page = nullptr;
  explicit Stage(bool dark, QSize size = QSize(520, 640)) {
    kit::ThemeData::install(&window, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    window.resize(size);
    nav = new kit::Navigator(&window);
    nav->setGeometry(window.rect());
    nav->push(new kit::PageRoute([this](QWidget*) { return page = new QWidget; }));
    window.show();
    QCoreApplication::processEvents();
  }
};

// A menu widget may still exist while its route is no longer active, so finding one is not enough;
// the route decides which one is shown.
DesktopMessageMenu* shownMenu(const QWidget& window) {
  for (DesktopMessageMenu* m : window.findChildren<DesktopMessageMenu*>()) {
    if (kit::Route* r = kit::Route::of(m); r && r->isActive()) return m;
  }
  return nullptr;
}

TEST(MessageActionsScreenshots, Menus) {
  test::ensureWidgetsApp();
  const QString image = R"({"type":"file","data":{"upload_id":7,"content_type":"image/jpeg","filename":"p.jpg","filesize":10}})";
  struct Shot {
    const char* name;
    ChatMessageActions actions;
    int rows;
  };
  ChatMessageActions onText{.message = message("Look at this", image)};
  // One empty callback fills six slots. The test looks only at which slots are filled and doesn't
  // run them.
  onText.onReply = onText.onForward = onText.onCopy = onText.onToggleStar = onText.onSelect = onText.onEdit = [] {};
  onText.onReact = [](const QString&) {};
  onText.myReaction = QStringLiteral("👍");
  // Returns an empty task, which must not be awaited; it is enough to make the slot count as
  // filled.
  onText.onDelete = []() -> QCoro::Task<bool> { return QCoro::Task<bool>(); };
  onText.showShortcutHints = true;
  ChatMessageActions onPicture = onText;
  onPicture.onMedia = true;
  ChatMessageActions starred{.message = message("Meeting notes")};
  starred.onCopy = starred.onToggleStar = starred.onGoToMessage = [] {};
  starred.isStarred = true;
  // The last number is the expected count of menu rows. The starred case fills three slots and
  // gets three rows; the picture case differs from the text one in onMedia and keeps the same
  // count.
  const Shot shots[] = {{"menu_text", onText, 10}, {"menu_picture", onPicture, 10}, {"menu_starred", starred, 3}};
  for (const bool dark : {false, true}) {
    for (const Shot& s : shots) {
      Stage stage(dark);
      QCoro::Task<> task = showChatMessageActionsSheet(stage.page, {}, s.actions);
      QCoreApplication::processEvents();
      DesktopMessageMenu* menu = shownMenu(stage.window);
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(menu->rows()->entries().size(), s.rows) << s.name;
      // The pill with the emojis must be there exactly when a reaction callback is set, so the
      // starred menu has none.
      EXPECT_EQ(menu->reactionPill() != nullptr, bool(s.actions.onReact)) << s.name;
      save(stage.window, s.name, dark);
      // Closes the menu and lets the events run before the stage is destroyed at the end of the
      // round, while the task is still held.
      stage.nav->pop();
      QCoreApplication::processEvents();
    }
  }
}

MessageReaction reaction(const char* symbol, const char* user) {
  MessageReaction r;
  r.symbol = QString::fromUtf8(symbol);
  r.name = r.symbol;
  r.userId = user;
  return r;
}

TEST(MessageActionsScreenshots, ChipsAndStrip) {
  test::ensureWidgetsApp();
  // Declared outside the loop, so it outlives the chip views that are given it.
  testing_support::FakeClock clock;
  for (const bool dark : {false, true}) {
    QWidget w;
    kit::ThemeData::install(&w, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, kit::ThemeData::of(&w).colors.surface);
    w.setPalette(pal);
    auto* column = new QVBoxLayout(&w);
    ReactionChipsInputs in;
    // Five reactions with three different symbols, which is why three chips are expected below:
    // two thumbs, two hearts and one laugh. One thumb belongs to "me", so an own reaction is in
    // the picture too.
    in.reactions = {reaction("👍", "a"), reaction("❤️", "b"), reaction("😂", "c"), reaction("👍", "me"), reaction("❤️", "d")};
    in.myUserId = "me";
    in.avatarBuilder = [](const QString&, qreal size) {
      // The braces matter: with parentheses this line would declare a function instead of a
      // pixmap.
      QPixmap pm{int(size), int(size)};
      pm.fill(QColor(0xFF4CAF50));
      return std::optional<QPixmap>(pm);
    };
    auto* chips = new ReactionChipsView(clock, in);
    column->addWidget(chips);
    ReactionChipsInputs own = in;
    own.isMe = true;
    column->addWidget(new ReactionChipsView(clock, own));
    auto* pill = new ReactionPickerPill(28, [](const QString&) {}, QStringLiteral("🔥"));
    column->addWidget(pill);
    auto* narrow = new ReactionPickerStrip([](const QString&) {}, std::nullopt);
    // 70 pixels are too narrow for a single emoji, and the strip is expected to show none rather
    // than a cut one.
    narrow->setFixedWidth(70);
    column->addWidget(narrow);
    auto* marks = new QWidget;
    auto* row = new QHBoxLayout(marks);
    row->setContentsMargins(0, 0, 0, 0);
    auto* badge = new ReactionBadge;
    row->addWidget(badge);
    auto* ticked = new SelectionCheckIndicator(false);
    // Starts unticked and is then ticked, so the picture goes through the animation's path. The
    // value is expected to be 1 after one round of events, so the test relies on the animation
    // ending at once and not after its 120 ms.
    ticked->setTicked(true);
    row->addWidget(ticked);
    row->addWidget(new SelectionCheckIndicator(false));
    row->addStretch(1);
    column->addWidget(marks);
    w.resize(460, 280);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(chips->row().layout(chips->width()).size(), 3);
    EXPECT_TRUE(narrow->shownEmojis().isEmpty());
    EXPECT_EQ(pill->strip()->shownEmojis().size(), 7);
    EXPECT_EQ(ticked->tickValue(), 1);
    save(w, "reactions", dark);
  }
}

TEST(MessageActionsScreenshots, ForwardChipsAndTextSheet) {
  test::ensureWidgetsApp();
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  AppData data;
  data.accountQrId = "me";
  ChatFields anna;
  anna.id = "c-anna";
  anna.title = "Anna Berg";
  anna.type = ChatType::personal;
  anna.participantIds = {"me", "anna"};
  data.chats = {Chat(anna)};
  // Builds a message without a stored sender name, so an author who is neither in a chat title nor
  // a contact stays nameless.
  auto source = [](const char* user, QString text, std::optional<QString> meta = std::nullopt) {
    ChatMessageFields f;
    f.id = "s1";
    f.chatId = "c-anna";
    f.userId = QString::fromLatin1(user);
    f.text = std::move(text);
    f.meta = std::move(meta);
    return ChatMessage(f);
  };
  for (const bool dark : {false, true}) {
    QWidget chips;
    kit::ThemeData::install(&chips, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    auto* column = new QVBoxLayout(&chips);
    ChatFields self;
    auto* one = new ForwardSourceChip(forwardMessagePreview(data, en, source("anna", "See you at ten")));
    // Three messages, but the line names one author: Anna counts once, and "zed" has no name to
    // show.
    auto* many = new ForwardSourceChip(forwardMessagesPreview(data, en, {source("anna", "a"), source("zed", "b"), source("anna", "c")}));
    // A photo and a location with their thumbnails (no downloaded state here: the image glyph box).
    auto* photo = new ForwardSourceChip(forwardMessagePreview(
        data, en, source("anna", "", R"({"type":"file","data":{"upload_id":4,"content_type":"image/jpeg","filename":"IMG_2041.jpg"}})")));
    auto* video = new ForwardSourceChip(forwardMessagePreview(
        data, en, source("zed", "", R"({"type":"file","data":{"upload_id":5,"content_type":"video/mp4","filename":"harbour.mp4"}})")));
    column->addWidget(one);
    column->addWidget(many);
    column->addWidget(photo);
    column->addWidget(video);
    chips.resize(360, 250);
    chips.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(many->preview().summary.text, "3 forwarded messages · Anna Berg");
    EXPECT_TRUE(photo->findChild<MessageChipThumb*>());
    EXPECT_TRUE(video->findChild<MessageChipPlayBadge*>());
    save(chips, "forward_chips", dark);

    Stage stage(dark, QSize(700, 520));
    // The task is kept in a local until the sheet has been popped. The markdown markers in the
    // text must appear in the picture as they are.
    QCoro::Task<> sheetTask = showSelectableTextSheet(stage.page, "Meeting notes:\n- **agenda** first\n- then `budget`");
    QCoreApplication::processEvents();
    auto* sheet = stage.window.findChild<SelectableTextSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Position 14 is the line break after "notes:", so 15 to 27 covers the 12 characters "-
    // **agenda**", markers included. The button is enabled through the box's own signals, as with
    // a selection by mouse.
    sheet->select(15, 27);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    save(stage.window, "text_sheet", dark);
    stage.nav->pop();
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace app
