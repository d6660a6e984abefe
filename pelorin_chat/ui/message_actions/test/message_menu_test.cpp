// The message menu: which entries a record and a message give, in which order
// and with which labels; what a choice runs (and awaits); the popup closing
// with the chosen id; the record adapted to a full-screen viewer.
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <qcorotimer.h>
#include <gtest/gtest.h>

#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/qt_test_support.h"
#include "ui/message_actions/chat_message_actions.h"
#include "ui/message_actions/message_menu_popup.h"
#include "ui/message_actions/reaction_picker_strip.h"
#include "widgets_app.h"

namespace app {
namespace {

// Builds messages and action records by hand and follows them along the menu's path:
// MessageMenuFacts::of reads a message, messageMenuEntries turns record and facts into rows, and
// runMessageMenuChoice turns a chosen id into a record callback or a service call. The popup tests
// take the same path through showChatMessageActionsSheet with clicks and keys, and the viewer test
// runs wrapForFullscreenViewer's record against a navigator. Callbacks and services write to a log
// owned by the test, which shows what ran and in which order. They hold it by pointer or
// reference, so the log must outlive the tasks started with it.
QString fileMeta(const char* contentType, const char* name) {
  return QStringLiteral(R"({"type":"file","data":{"upload_id":7,"content_type":"%1","filename":"%2","filesize":10}})")
      .arg(QLatin1String(contentType), QLatin1String(name));
}

// The chat id is fixed to "c1", which the secret mode test compares against. Leaving the type out
// gives a message whose kind has to be read from its meta.
ChatMessage message(QString text, std::optional<QString> meta = std::nullopt, std::optional<QString> type = std::nullopt) {
  ChatMessageFields f;
  f.id = QStringLiteral("m1");
  f.chatId = QStringLiteral("c1");
  f.text = std::move(text);
  f.meta = std::move(meta);
  f.type = std::move(type);
  return ChatMessage(f);
}

// The record of a chat message that the chat screen builds for someone else's message.
ChatMessageActions chatRecord(ChatMessage m) {
  ChatMessageActions a{.message = std::move(m)};
  a.onReply = [] {};
  a.onForward = [] {};
  // A blank text leaves onCopy unset, so the picture without caption gets no "copy" row and shows
  // "copy_image" instead.
  if (!a.message->text.trimmed().isEmpty()) a.onCopy = [] {};
  a.onToggleStar = [] {};
  a.onSelect = [] {};
  return a;
}

// With the default services there is no secret mode and no decrypted copy, so the rows follow from
// the message and the record.
QStringList ids(const ChatMessageActions& a, const MessageMenuServices& services = {}) {
  QStringList out;
  for (const MessageMenuEntry& e : messageMenuEntries(a, MessageMenuFacts::of(a.message, services), test::englishTexts())) out << e.id;
  return out;
}

QStringList labels(const ChatMessageActions& a) {
  QStringList out;
  for (const MessageMenuEntry& e : messageMenuEntries(a, MessageMenuFacts::of(a.message, {}), test::englishTexts())) out << e.label;
  return out;
}

TEST(MessageMenuEntries, PerMessageAndRecord) {
  const QString image = fileMeta("image/jpeg", "photo.jpg");
  struct Row {
    const char* name;
    ChatMessageActions actions;
    QStringList expected;
  };
  ChatMessageActions onPicture = chatRecord(message("caption", image, "file"));
  // Same message and same onCopy as the caption row; this flag is the one difference, and it turns
  // "copy" into "copy_image".
  onPicture.onMedia = true;
  ChatMessageActions selected = chatRecord(message("some text"));
  selected.onCopySelected = [] {};
  selected.onQuoteSelected = [] {};
  // Undeclared meta that reads as a file and as a location.
  const QString both = R"({"upload_id":7,"content_type":"application/pdf","filename":"a.pdf","latitude":1,"longitude":2})";
  // The order inside each expected list counts too. Selected text puts its two rows on top and
  // takes the place of plain "copy", though onCopy is set. A name ending in .M4A makes video/mp4
  // count as audio, whatever the case of the letters, so "open_file" drops out. Meta that fits
  // both kinds gives the file rows and no "open_maps".
  const Row rows[] = {
      {"image with caption, on its text", chatRecord(message("caption", image, "file")),
       {"reply", "forward", "open_file", "share", "copy", "save_as", "toggle_star", "select_message"}},
      {"image with caption, on its picture", onPicture,
       {"reply", "forward", "open_file", "share", "copy_image", "save_as", "toggle_star", "select_message"}},
      {"image without caption", chatRecord(message("", image, "file")),
       {"reply", "forward", "open_file", "share", "copy_image", "save_as", "toggle_star", "select_message"}},
      {"audio", chatRecord(message("", fileMeta("audio/ogg", "voice.ogg"), "file")),
       {"reply", "forward", "share", "save_as", "toggle_star", "select_message"}},
      {"video/ content named .m4a", chatRecord(message("", fileMeta("video/mp4", "talk.M4A"), "file")),
       {"reply", "forward", "share", "save_as", "toggle_star", "select_message"}},
      {"a real video", chatRecord(message("", fileMeta("video/mp4", "clip.mp4"), "file")),
       {"reply", "forward", "open_file", "share", "save_as", "toggle_star", "select_message"}},
      {"selected text", selected,
       {"copy_selected", "quote_selected", "reply", "forward", "toggle_star", "select_message"}},
      {"location", chatRecord(message("", LocationMessageMeta::buildMetaJson(5, 52.5, 13.4, "Here"), "location")),
       {"reply", "forward", "open_maps", "toggle_star", "select_message"}},
      {"file whose meta also reads as a location", chatRecord(message("", both)),
       {"reply", "forward", "open_file", "share", "save_as", "toggle_star", "select_message"}},
  };
  // EXPECT_EQ goes on after a failure, so one run reports all the rows that differ, by name.
  for (const Row& r : rows) EXPECT_EQ(ids(r.actions), r.expected) << r.name;
}

// A free coroutine rather than a coroutine lambda: its parameters are copied into the coroutine
// frame, while captures would live in the lambda object and could be gone on resuming. The result
// plays the user's answer, true for confirmed.
QCoro::Task<bool> deleted(QStringList* log, bool result) {
  *log << "delete";
  co_return result;
}

TEST(MessageMenuEntries, StarredListPutsStarAndPinOnTop) {
  ChatMessageActions a{.message = message("hello")};
  a.onCopy = [] {};
  a.onToggleStar = [] {};
  a.isStarred = true;
  // Set here and cleared further down, where star and pin drop below "Copy text".
  a.onGoToMessage = [] {};
  EXPECT_EQ(labels(a), (QStringList{"Remove from starred", "Go to message", "Copy text"}));
  a.onTogglePin = [] {};
  a.isPinned = true;
  // With pin allowed too, the star stays first, the pin comes second, and both stand before
  // "go_to_message".
  EXPECT_EQ(ids(a), (QStringList{"toggle_star", "toggle_pin", "go_to_message", "copy"}));
  // Outside those lists, star and pin stand near the end with their other wording.
  a.onGoToMessage = {};
  a.isStarred = false;
  a.isPinned = false;
  QStringList log;
  a.onDelete = [&log] { return deleted(&log, true); };
  // The two flags pick the wording: isStarred false gives "Add to starred" where true gave "Remove
  // from starred".
  EXPECT_EQ(labels(a), (QStringList{"Copy text", "Add to starred", "Pin", "Delete"}));
  // The last row is Delete and the first is "Copy text", so the checks on both ends show that the
  // danger mark belongs to Delete and is not put on the whole menu.
  const QList<MessageMenuEntry> entries = messageMenuEntries(a, MessageMenuFacts::of(a.message, {}), test::englishTexts());
  EXPECT_EQ(entries.last().icon, MessageMenuIcon::bin);
  EXPECT_TRUE(entries.last().danger);
  EXPECT_FALSE(entries.first().danger);
}

TEST(MessageMenuEntries, ShortcutHints) {
  ChatMessageActions a{.message = message("", fileMeta("application/pdf", "a.pdf"), "file")};
  a.onPrint = [] {};
  QStringList log;
  a.onDelete = [&log] { return deleted(&log, true); };
  // The flag changes labels and nothing else: both lists have the same five rows in the same
  // order, and Open and Share carry no hint in either.
  a.showShortcutHints = true;
  EXPECT_EQ(labels(a), (QStringList{"Open", "Share", "Save as… (Ctrl+S)", "Print… (Ctrl+P)", "Delete (Del)"}));
  a.showShortcutHints = false;
  EXPECT_EQ(labels(a), (QStringList{"Open", "Share", "Save as…", "Print…", "Delete"}));
}

TEST(MessageMenuFacts, SecretModeShowsTheDecryptedCopy) {
  // Neither this content type nor this name says picture, so f.image can be true below only by way
  // of the decrypted copy.
  const ChatMessage m = message("", fileMeta("application/octet-stream", "x.hvf"), "file");
  MessageMenuServices services;
  services.secretModeOn = [](const QString& chatId) { return chatId == "c1"; };
  // Works on a copy of the meta, so the message's own file keeps its name, as the filename check
  // below needs.
  services.decryptedCopyOf = [](const FileMessageMeta& meta) {
    FileMessageMeta copy = meta;
    copy.contentType = "image/png";
    copy.filename = "x.png";
    return std::optional<FileMessageMeta>(copy);
  };
  const MessageMenuFacts f = MessageMenuFacts::of(m, services);
  EXPECT_TRUE(f.secretMode);
  EXPECT_TRUE(f.shownDecrypted);
  EXPECT_TRUE(f.image);
  EXPECT_EQ(f.fileMeta->filename, "x.hvf");  // actions still get the message's own file
  // decryptedCopyOf is still set, so this shows that the decrypted copy is used only while secret
  // mode is on for the chat.
  services.secretModeOn = {};
  EXPECT_FALSE(MessageMenuFacts::of(m, services).shownDecrypted);
}

// Records what the services were asked to do; each call waits for a timer so
// that "awaited" shows in the order of the log.
struct Recorder {
  QStringList log;
};

// Takes the text by value because the caller's temporary is gone by the time the timer fires. The
// entry is written after the wait, so a caller that fails to await this leaves the log without it.
QCoro::Task<> later(QStringList* log, QString what) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(1);
  co_await timer;
  *log << what;
}

MessageMenuServices recordingServices(QStringList* log) {
  MessageMenuServices s;
  s.openFile = [log](QWidget*, FileMessageMeta m) { return later(log, "open " + m.filename); };
  s.shareFile = [log](QWidget*, FileMessageMeta m, QString text, bool decrypted) {
    // The two-string arg fills %1 and %2 in one step; the bool then prints as 0 or 1 in %3.
    return later(log, QStringLiteral("share %1 '%2' %3").arg(m.filename, text).arg(decrypted));
  };
  s.copyImage = [log](QWidget*, FileMessageMeta m) { return later(log, "copy image " + m.filename); };
  s.saveAs = [log](QWidget*, FileMessageMeta m, bool) { return later(log, "save as " + m.filename); };
  s.saveToGallery = [log](QWidget*, FileMessageMeta m) { return later(log, "gallery " + m.filename); };
  s.openMaps = [log](QWidget*, LocationMessageMeta l) { return later(log, QStringLiteral("maps %1").arg(l.latitude)); };
  s.selectText = [log](QWidget*, QString text) { return later(log, "select " + text); };
  s.secretModeOn = [](const QString&) { return true; };
  // Makes the stored text differ from the shown one, so the log tells which of them an action was
  // given.
  s.textAsShown = [](const QString& text) { return text == "ARMOUR" ? QStringLiteral("plain") : text; };
  return s;
}

TEST(MessageMenuChoice, RunsTheRecordOrTheServices) {
  test::ensureWidgetsApp();
  QStringList log;
  const MessageMenuServices services = recordingServices(&log);
  // The message has a file, a text and no location, so the file choices have something to work on
  // and "open_maps" has nothing.
  ChatMessageActions a{.message = message("ARMOUR", fileMeta("image/png", "p.png"), "file")};
  a.onReact = [&log](const QString& e) { log << "react " + e; };
  a.onReply = [&log] { log << "reply"; };
  // Answers false, yet the "delete" row still expects its entry: the log shows that the callback
  // was called, not that something was deleted.
  a.onDelete = [&log] { return deleted(&log, false); };
  struct Row {
    const char* choice;
    QStringList expected;
  };
  // A reaction id carries its emoji after "react:", so "react:👍" calls onReact with 👍, and a bare
  // "react:" calls it with an empty string, logged as "react " with the space. Sharing gets the
  // stored "ARMOUR", while selecting text gets "plain". An unknown id is ignored without an error.
  const Row rows[] = {
      {"react:👍", {"react 👍"}},
      {"react:", {"react "}},
      {"reply", {"reply"}},
      {"forward", {}},  // no callback: nothing
      {"open_file", {"open p.png"}},
      {"share", {"share p.png 'ARMOUR' 0"}},
      {"copy_image", {"copy image p.png"}},
      {"save_as", {"save as p.png"}},
      {"save_to_gallery", {"gallery p.png"}},
      {"open_maps", {}},  // no location
      {"select_text", {"select plain"}},
      {"delete", {"delete"}},
      {"no_such_id", {}},
  };
  for (const Row& r : rows) {
    log.clear();
    // Runs the task to its end before the log is read. As the services log after a timer, a choice
    // that started one without awaiting it would leave the log empty here. The null widget is fine
    // because the recording services don't use theirs.
    testing_support::runTask(runMessageMenuChoice(nullptr, services, a, MessageMenuFacts::of(a.message, services),
                                                  QString::fromUtf8(r.choice)));
    EXPECT_EQ(log, r.expected) << r.choice;
  }
  // Without onReact a reaction does nothing; onShare replaces the file share.
  a.onReact = {};
  a.onShare = [&log] { return later(&log, "own share"); };
  log.clear();
  testing_support::runTask(runMessageMenuChoice(nullptr, services, a, MessageMenuFacts::of(a.message, services), "react:❤️"));
  testing_support::runTask(runMessageMenuChoice(nullptr, services, a, MessageMenuFacts::of(a.message, services), "share"));
  // One entry answers for both calls: the reaction added nothing, and "share p.png" is missing
  // because the file service was not asked.
  EXPECT_EQ(log, QStringList{"own share"});
}

// Takes the record by value, so it lives in this coroutine while the menu is open and the test can
// go on changing its own. The flag is set after a choice as well as after a dismissal, and must
// outlive the task.
QCoro::Task<> openMenu(QWidget* context, ChatMessageActions actions, bool* done) {
  auto showing = showChatMessageActionsSheet(context, {}, std::move(actions));
  co_await showing;
  *done = true;
}

// The menu of the popup that is open (closed ones go later).
DesktopMessageMenu* shownMenu(const QWidget& window) {
  for (DesktopMessageMenu* m : window.findChildren<DesktopMessageMenu*>()) {
    // A window that has shown several menus may still hold closed ones among its children, so the
    // route decides: the menu whose route is active is the open one.
    if (kit::Route* r = kit::Route::of(m); r && r->isActive()) return m;
  }
  return nullptr;
}

// The popup at the pointer: the strip on top when reacting is allowed, at
// most 300 wide; a row click closes it with the row's id, which then runs.
// A shown 800 x 600 window with a navigator over one page, where the menus open.
struct MenuWindow {
  MenuWindow() {
    test::ensureWidgetsApp();
    window.resize(800, 600);
    nav = new kit::Navigator(&window);
    nav->setGeometry(window.rect());
    page = new QWidget;
    // The builder hands out the page made just before, so the tests can use it as the menus'
    // context. It captures this, so a MenuWindow must stay where it was built.
    nav->push(new kit::PageRoute([this](QWidget*) { return page; }));
    window.show();
  }
  QWidget window;
  // A child of window, which deletes it, so it needs no delete of its own.
  kit::Navigator* nav;
  QWidget* page;
};

TEST(MessageMenuPopup, ChoosingARowRunsItAndAnEmojiReacts) {
  MenuWindow shown;
  QWidget& window = shown.window;
  kit::Navigator* nav = shown.nav;
  QWidget* page = shown.page;
  QStringList log;
  ChatMessageActions a{.message = message("hi")};
  a.onCopy = [&log] { log << "copy"; };
  a.onReact = [&log](const QString& e) { log << "react " + e; };
  // Differs from the emoji the strip offers first, so the tap on pill 0 further down picks a new
  // reaction, ❤️, rather than the current one.
  a.myReaction = QStringLiteral("🔥");

  bool done = false;
  QCoro::Task<> first = openMenu(page, a, &done);
  // The menu is looked up after the pending events have run, so that the popup has been built and
  // laid out.
  QCoreApplication::processEvents();
  DesktopMessageMenu* menu = shownMenu(window);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->reactionPill(), nullptr);
  EXPECT_LE(menu->width(), DesktopMessageMenu::kMaxWidth);
  EXPECT_LT(menu->reactionPill()->geometry().bottom(), menu->rows()->geometry().top());
  // onCopy gives the single row. onReact shows up as the strip and adds no row.
  ASSERT_EQ(menu->rows()->entries().size(), 1);
  QTest::mouseClick(menu->rows(), Qt::LeftButton, {}, menu->rows()->rowRect(0).center());
  // The limit of 20 turns makes a menu that stays open fail the next check instead of hanging the
  // test.
  for (int i = 0; i < 20 && !done; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(done);
  EXPECT_EQ(log, QStringList{"copy"});

  // Still true from the first menu; without the reset the loop below would stop before its first
  // turn.
  done = false;
  QCoro::Task<> second = openMenu(page, a, &done);
  QCoreApplication::processEvents();
  menu = shownMenu(window);
  ASSERT_NE(menu, nullptr);
  auto* strip = menu->reactionPill()->findChild<ReactionPickerStrip*>();
  ASSERT_NE(strip, nullptr);
  strip->tapPill(0);
  for (int i = 0; i < 20 && !done; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(log, (QStringList{"copy", "react ❤️"}));

  // "+": the emoji choice opens over the menu; its pick reacts and closes both.
  done = false;
  QCoro::Task<> plus = openMenu(page, a, &done);
  QCoreApplication::processEvents();
  menu = shownMenu(window);
  ASSERT_NE(menu, nullptr);
  strip = menu->reactionPill()->findChild<ReactionPickerStrip*>();
  // Indexes 0 to n - 1 are the n shown emoji, so index n is the "+" after them: with 7 emoji it is
  // pill 7.
  strip->tapPill(int(strip->shownEmojis().size()));
  QCoreApplication::processEvents();
  QToolButton* party = nullptr;
  // Looks through the whole window, as the emoji choice opens over the menu and not inside it;
  // hidden buttons with the same emoji are passed over.
  for (QToolButton* b : window.findChildren<QToolButton*>()) {
    if (b->text() == QStringLiteral("🎉") && b->isVisible()) party = b;
  }
  ASSERT_NE(party, nullptr);
  QTest::mouseClick(party, Qt::LeftButton);
  for (int i = 0; i < 20 && !done; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(done);
  EXPECT_EQ(log.last(), "react 🎉");
  // Takes the log back to "copy" and "react ❤️", the two entries counted at the end.
  log.removeLast();

  // Reacting not allowed: no strip.
  a.onReact = {};
  done = false;
  QCoro::Task<> third = openMenu(page, a, &done);
  QCoreApplication::processEvents();
  menu = shownMenu(window);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->reactionPill(), nullptr);
  nav->pop();  // dismissed: nothing runs
  for (int i = 0; i < 20 && !done; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(done);
  EXPECT_EQ(log.size(), 2);
}

// The keyboard: the open popup takes it; Down from none picks the first row,
// Up and Down stop at the ends, End and Home jump, Enter chooses.
TEST(MessageMenuPopup, TheArrowKeysWalkTheRowsAndEnterChooses) {
  MenuWindow shown;
  QWidget& window = shown.window;
  QWidget* page = shown.page;
  // A widget gets the keyboard focus once its window is up and active, so the test waits for the
  // window before it opens the menu.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStringList log;
  ChatMessageActions a{.message = message("hi")};
  a.onReply = [&log] { log << "reply"; };
  a.onCopy = [&log] { log << "copy"; };
  a.onForward = [&log] { log << "forward"; };
  a.onReact = [&log](const QString& e) { log << "react " + e; };

  bool done = false;
  QCoro::Task<> open = openMenu(page, a, &done);
  QCoreApplication::processEvents();
  DesktopMessageMenu* menu = shownMenu(window);
  ASSERT_NE(menu, nullptr);
  MessageMenuRows* rows = menu->rows();
  ASSERT_GE(rows->entries().size(), 3);
  const int last = int(rows->entries().size()) - 1;
  // Focus may arrive some turns after the menu is built, so this polls for up to two seconds. It
  // is an ASSERT because the key presses below would go elsewhere without it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasFocus(); }, 2000)) << "the rows take the keyboard";
  EXPECT_EQ(rows->current(), -1);
  QWidget* keys = QApplication::focusWidget();
  const auto press = [&](Qt::Key key) { QTest::keyClick(keys, key); };
  press(Qt::Key_Down);
  EXPECT_EQ(rows->current(), 0);
  press(Qt::Key_Up);
  EXPECT_EQ(rows->current(), 0);
  press(Qt::Key_End);
  EXPECT_EQ(rows->current(), last);
  press(Qt::Key_Down);
  EXPECT_EQ(rows->current(), last);
  // Down after Home proves that Home landed on row 0: the current row was the last one, and
  // without the jump it would have stayed there instead of becoming 1.
  press(Qt::Key_Home);
  press(Qt::Key_Down);
  EXPECT_EQ(rows->current(), 1);
  // Read before Enter, because choosing closes the popup and its rows may go with it. With these
  // callbacks the order is reply, forward, copy, so row 1 is "forward".
  const QString chosen = rows->entries()[1].id;
  press(Qt::Key_Return);
  for (int i = 0; i < 20 && !done; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(done);
  // The second row ran (the rows' ids are the actions' names).
  EXPECT_EQ(log, QStringList{chosen});
}

// A viewer over a page: the wrapped record dismisses it before actions that
// leave it, and after a confirmed delete unless afterDelete is given.
TEST(WrapForFullscreenViewer, DismissesAroundLeavingActionsAndDeletes) {
  test::ensureWidgetsApp();
  QWidget window;
  window.resize(600, 400);
  auto* nav = new kit::Navigator(&window);
  nav->setGeometry(window.rect());
  nav->push(new kit::PageRoute([](QWidget*) { return new QWidget; }));
  window.show();
  // Puts a second route over the page and returns its widget. The builder writes to a local by
  // reference, so it has to have run by the time the events are processed and the function
  // returns.
  auto openViewer = [nav] {
    QWidget* viewer = nullptr;
    nav->push(new kit::PageRoute([&viewer](QWidget*) { return viewer = new QWidget; }));
    QCoreApplication::processEvents();
    return viewer;
  };
  QStringList log;
  bool answer = false;
  ChatMessageActions a{.message = message("hi")};
  // Records the number of routes at the moment the reply runs: 1 means the viewer was already
  // dismissed, 2 would mean it was still open.
  a.onReply = [&log, nav] { log << QStringLiteral("reply with %1 routes").arg(nav->routes().size()); };
  // Reads the answer by reference at the time of the call, so changing it later also changes what
  // an already wrapped record gets.
  a.onDelete = [&log, &answer] { return deleted(&log, answer); };
  a.onTogglePin = [] {};
  a.onCopySelected = [] {};
  a.isPinned = true;
  auto viewerShare = [&log]() -> QCoro::Task<> { return later(&log, "viewer share"); };

  QWidget* viewer = openViewer();
  ChatMessageActions w = wrapForFullscreenViewer(a, viewer, viewerShare);
  EXPECT_TRUE(w.showShortcutHints);
  EXPECT_TRUE(w.onMedia);
  // Pinning and copying a selection were set on the record and are dropped by the wrapping, along
  // with the pinned state.
  EXPECT_FALSE(w.onTogglePin || w.onCopySelected || w.onQuoteSelected || w.isPinned);
  w.onReply();
  QCoreApplication::processEvents();
  EXPECT_EQ(log, QStringList{"reply with 1 routes"});  // the viewer went first

  // Wrapped again for the new viewer, since the earlier record is tied to one that has closed.
  viewer = openViewer();
  w = wrapForFullscreenViewer(a, viewer, viewerShare);
  answer = false;  // cancelled: the viewer stays
  // The wrapper passes the delete's own result on, so its caller still learns that it was
  // cancelled. The two routes counted next are the page and the viewer.
  EXPECT_FALSE(testing_support::runTask(w.onDelete()));
  EXPECT_EQ(nav->routes().size(), 2);
  answer = true;  // confirmed: the viewer closes
  EXPECT_TRUE(testing_support::runTask(w.onDelete()));
  QCoreApplication::processEvents();
  EXPECT_EQ(nav->routes().size(), 1);

  viewer = openViewer();
  bool after = false;
  w = wrapForFullscreenViewer(a, viewer, viewerShare, [&after] { after = true; });
  // The answer is still true from the confirmed delete above, so afterDelete is due.
  EXPECT_TRUE(testing_support::runTask(w.onDelete()));
  EXPECT_TRUE(after);
  EXPECT_EQ(nav->routes().size(), 2);  // afterDelete instead of the dismissal
  log.clear();
  testing_support::runTask(w.onShare());
  EXPECT_EQ(log, QStringList{"viewer share"});
}

}  // namespace
}  // namespace app
