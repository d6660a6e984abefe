// Paste, drop and the attach sheet in a real chat screen with the program's
// composer (offscreen): what each way in does to the composer's targets,
// its text and its focus, the size check that drops only its own
// attachment, and the sheet's tiles.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>

#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/menus.h"
#include "attach_stage.h"
#include "services/media/player/test/fake_media_player.h"
#include "ui/local_previews/local_file_previews.h"
#include "ui/media_viewers/viewer_chrome.h"
#include "ui/media_viewers/zoomable_image_view.h"
#include "utils/security/pin_guard.h"

namespace app::composer {
namespace {

using test::AttachStage;

// Fixture for the one-to-one chat: the constructor opens the screen, so a test body starts with a
// live composer and can write its target fields through f(). A test that writes those fields by
// hand calls targetsChanged() afterwards, because the banner is brought up to date there.
class ChatAttachTest : public AttachStage {
 protected:
  ChatAttachTest() { openScreen(); }
  // Sends the key to the given widget, so a test decides who receives Ctrl+V: the input, the bare
  // screen or a foreign field. pump() follows, so the expectations look at the state after the
  // paste has run.
  void ctrlV(QWidget* target) {
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    pump();
  }
  // Shows the banner of the targets set and taps its (first) tile; false without one.
  bool tapBannerTile() {
    // The tests set targets directly in the fields, so the banner has to be told before a tile can
    // be looked up in it.
    composer->targetsChanged();
    pump();
    auto* tile = composer->view()->bannerArea()->findChild<AttachThumbChip*>();
    if (!tile) return false;
    // The point is in the tile's own coordinates; without one QTest would click the centre.
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
    pump();
    return true;
  }
};

// pasteInto gets the raw selection, so a backwards range, -1 and an end past the text are its own
// business. The caret lands right after the pasted text.
TEST(PasteInto, ReplacesTheSelectionInUtf16UnitsOrAppends) {
  struct Case {
    QString text;
    int start, end;
    QString pasted, expected;
    int caret;
  };
  // First row traced: 1 to 3 takes "bc" out of "abcd", "XY" goes between "a" and "d", and the
  // caret is 1 + 2 = 3. In the last row both emoji are two units long, so inserting at 2 leaves
  // the caret at 4.
  const Case cases[] = {
      {"abcd", 1, 3, "XY", "aXYd", 3},       // the middle two of four
      {"abcd", 3, 1, "XY", "aXYd", 3},       // a backwards selection
      {"ab", -1, -1, "Z", "abZ", 3},         // no valid selection appends
      {"ab", 0, 9, "Z", "abZ", 3},           // out of range appends too
      {"😀x", 2, 2, "🔥", "😀🔥x", 4},        // surrogate pairs count two units
  };
  for (const Case& c : cases) {
    const BlockInsertion r = pasteInto(c.text, c.start, c.end, c.pasted);
    // The source text is printed with a failure, since the loop would otherwise not tell which row
    // broke.
    EXPECT_EQ(r.text, c.expected) << c.text.toStdString();
    EXPECT_EQ(r.caret, c.caret) << c.text.toStdString();
  }
}

// Blank lines go between the block and text that is there. An empty input gets the bare block,
// with no newlines around it.
TEST(InsertBlock, SetsTheBlockApartByBlankLines) {
  EXPECT_EQ(insertBlock("", -1, -1, "|a|").text, "|a|");
  // The selection 6 to 7 is the space between the two words, so the block replaces it and the
  // space does not survive at the start of "after".
  const BlockInsertion mid = insertBlock("before after", 6, 7, "|a|");
  EXPECT_EQ(mid.text, "before\n\n|a|\n\nafter");
  // 6 characters of "before", 2 newlines and 3 of the block make 11: the caret stands right behind
  // the block, before the newlines that follow it.
  EXPECT_EQ(mid.caret, 11);
  // The text already ends in one newline, so one more is enough for the blank line.
  EXPECT_EQ(insertBlock("x\n", -1, -1, "|a|").text, "x\n\n|a|");
}

TEST_F(ChatAttachTest, CtrlVWithTheInputFocusedAttachesTheImageAndPastesTheTextAtTheSelection) {
  type("abcd");
  // setValue writes the exact lower-case text and selects "bc"; typed text gets a capital first
  // letter, as the caption tests below show.
  input->setValue({QStringLiteral("abcd"), 1, 3});
  clipboard.text = QStringLiteral("XY");
  clipboard.image = ClipboardImage{realFile("shot.png"), "image/png"};
  ctrlV(input);
  // With the input focused, one key press serves both: the image becomes the attachment and the
  // text goes into the input.
  EXPECT_EQ(f()._attachFile, clipboard.image->path);
  EXPECT_EQ(input->toPlainText(), "aXYd") << "the first and last characters stay around the paste";
  // Start and end are both 3, so the paste leaves a plain caret behind "XY" and no selection.
  EXPECT_EQ(input->value().selectionStart, 3);
  EXPECT_EQ(input->value().selectionEnd, 3);
  // The controller holds the same text as the widget; a paste that changed the widget alone would
  // leave the two apart.
  EXPECT_EQ(f()._inputController->text(), "aXYd");
  EXPECT_EQ(composer->view()->bannerArea()->identity(), "attach-file-" + clipboard.image->path);

  // An empty paste changes nothing.
  clipboard.image.reset();
  clipboard.text = QString();
  // Both clipboard parts are gone by now, so this press has neither an image nor a text to bring.
  ctrlV(input);
  EXPECT_EQ(input->toPlainText(), "aXYd");
}

TEST_F(ChatAttachTest, CtrlVWithNothingFocusedTakesTheImageAloneElseTheTextAndTheFocus) {
  // Moves the focus off the input, so the key reaches the screen's own handling and not the text
  // field's.
  screen->setFocus();
  pump();
  clipboard.text = QStringLiteral("words");
  clipboard.image = ClipboardImage{realFile("shot.png"), "image/png"};
  ctrlV(screen);
  EXPECT_EQ(f()._attachFile, clipboard.image->path);
  EXPECT_TRUE(input->toPlainText().isEmpty()) << "no text with the image";

  // The second half starts without an attachment and without an image, which leaves the text as
  // the sole thing to paste.
  f()._attachFile.reset();
  composer->targetsChanged();
  clipboard.image.reset();
  // The focus is put back on the screen, so the hasFocus() check at the end can pass through the
  // paste alone.
  screen->setFocus();
  pump();
  ctrlV(screen);
  EXPECT_EQ(input->toPlainText(), "words");
  EXPECT_TRUE(input->hasFocus());
}

TEST_F(ChatAttachTest, CtrlVInAnotherTextFieldIsLeftToThatField) {
  // The foreign field is a child of the same screen, so the key press could still reach the
  // screen's paste handling.
  auto* other = new QLineEdit(screen);
  other->show();
  other->setFocus();
  pump();
  clipboard.text = QStringLiteral("elsewhere");
  clipboard.image = ClipboardImage{realFile("shot.png"), "image/png"};
  ctrlV(other);
  EXPECT_FALSE(f()._attachFile);
  EXPECT_TRUE(input->toPlainText().isEmpty());
  // Not even a read of the clipboard image happens, so the decision to stay out comes before the
  // clipboard is touched.
  EXPECT_EQ(clipboard.imageReads, 0);
}

// A failed read counts as no image: the text, which a good image would have kept out here, is
// pasted after all.
TEST_F(ChatAttachTest, AFailingImageReadIsOnlyAConsoleLine) {
  clipboard.imageFails = true;
  clipboard.text = QStringLiteral("still text");
  screen->setFocus();
  pump();
  ctrlV(screen);
  EXPECT_FALSE(f()._attachFile);
  EXPECT_EQ(input->toPlainText(), "still text");
}

// The signal reports a change of the two facts, not a refresh. The second refresh finds the same
// text and stays quiet, so the count is 1; clearing the clipboard takes the text away and makes it
// 2.
TEST_F(ChatAttachTest, ThePasteFactsChangeOnlyWhenTheClipboardDoes) {
  int changes = 0;
  QObject::connect(&attach(), &ChatAttachments::pasteAvailabilityChanged, [&] { ++changes; });
  clipboard.text = QStringLiteral("t");
  testing_support::runTask(attach()._refreshPasteAvailable());
  testing_support::runTask(attach()._refreshPasteAvailable());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(attach().clipboardHasText());
  EXPECT_FALSE(attach().clipboardHasImage());
  testing_support::runTask(attach()._clearClipboardFromOverlay());
  EXPECT_EQ(clipboard.cleared, 1);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(attach().clipboardHasText());
}

TEST_F(ChatAttachTest, DroppedFilesAttachTheOneThatExistsOrShareSeveralInDropOrder) {
  const QString a = realFile("a.pdf"), b = realFile("b.txt"), c = realFile("c.png");
  // One path does not exist and one is null. Both are left out first, and one remaining file means
  // an attachment, not a share.
  testing_support::runTask(attach()._onFilesDropped({a, files.filePath("gone.pdf"), QString()}));
  EXPECT_EQ(f()._attachFile, a);
  EXPECT_FALSE(f()._shareSource);

  // The order c, a, b differs from the order of creation and of the alphabet, so any sorting on
  // the way would show up below.
  testing_support::runTask(attach()._onFilesDropped({c, a, b}));
  pump();
  ASSERT_TRUE(f()._shareSource);
  QStringList shared;
  for (const SharedFile& file : f()._shareSource->files) shared << file.path;
  EXPECT_EQ(shared, (QStringList{c, a, b}));
  // The share starts without recipients; the drop does not pick this chat by itself.
  EXPECT_TRUE(f()._shareSource->recipientChatIds.isEmpty());
  EXPECT_FALSE(f()._attachFile) << "a share empties the attachment";

  // Neither path exists, so nothing is left to attach or share and the user gets a hint instead.
  testing_support::runTask(attach()._onFilesDropped({files.filePath("x"), files.filePath("y")}));
  pump();
  ASSERT_TRUE(composer->holdHint()->hint());
  EXPECT_EQ(*composer->holdHint()->hint(), "Failed to send file");
}

TEST_F(ChatAttachTest, ADropWhileEditingLeavesEditModeElseTheTextStaysAsCaption) {
  type("caption");
  testing_support::runTask(attach()._onFilesDropped({realFile("one.pdf")}));
  // Outside edit mode the typed text is left alone and becomes the caption; the capital letter
  // comes from typing, not from the drop.
  EXPECT_EQ(input->toPlainText(), "Caption");

  f()._attachFile.reset();
  composer->targetsChanged();
  // The input has to be empty before the Up key, which starts editing the last own message from
  // there.
  input->setValue(TextEditValue::caretAt(QString(), 0));
  pump();
  QTest::keyClick(input, Qt::Key_Up);  // edits the newest own text
  pump();
  ASSERT_EQ(f()._editingMessageId, "m-own");
  testing_support::runTask(attach()._onFilesDropped({realFile("two.pdf")}));
  pump();
  EXPECT_FALSE(f()._editingMessageId);
  // The text of the edited message must not turn into a caption of the new file, so leaving edit
  // mode empties the input and its stored length with it.
  EXPECT_TRUE(input->toPlainText().isEmpty());
  EXPECT_EQ(f()._composerUi->inputLength(), 0);
  EXPECT_EQ(f()._attachFile, files.filePath("two.pdf"));
}

// The composer holds one target at a time: attaching a file clears the reply, the contact and the
// location that were waiting.
TEST_F(ChatAttachTest, AnAttachmentDropsAPendingReplyAndTheOtherTargets) {
  f()._replyTo = cached("c1", "m-theirs");
  f()._shareContact = QStringLiteral("u1");
  f()._attachLocation = ChatDraftLocation{1, 2, 3, std::nullopt};
  composer->targetsChanged();
  testing_support::runTask(attach()._promptAndSendFile(realFile("r.pdf")));
  EXPECT_FALSE(f()._replyTo);
  EXPECT_FALSE(f()._shareContact);
  EXPECT_FALSE(f()._attachLocation);
  EXPECT_EQ(f()._attachFile, files.filePath("r.pdf"));
}

TEST_F(ChatAttachTest, AFailedSizeCheckDropsOnlyItsOwnAttachmentAndKeepsTheCaption) {
  type("my caption");
  const QString big = realFile("big.bin"), other = realFile("other.bin");
  // The fake size check refuses the paths listed here; other.bin is not on the list and passes.
  sizes.tooLarge << big;
  testing_support::runTask(attach()._promptAndSendFile(big));
  pump();
  EXPECT_FALSE(f()._attachFile);
  EXPECT_EQ(input->toPlainText(), "My caption") << "the typed caption stays";
  EXPECT_EQ(composer->view()->bannerArea()->identity(), "none");

  // A second file attached while the first's check runs stays when the first is refused.
  sizes.held << big;
  // The task runs up to the held size check and stops there. It is kept in a local so it can be
  // finished further down, after the second file has been attached.
  QCoro::Task<> first = attach()._promptAndSendFile(big);
  pump();
  // The file is already attached while its check is still open, which is why a refusal has to take
  // it back.
  ASSERT_EQ(f()._attachFile, big);
  testing_support::runTask(attach()._promptAndSendFile(other));
  EXPECT_EQ(f()._attachFile, other);
  // Refuses the first file late. The clean-up must compare paths before it clears the attachment,
  // or it would remove other.bin.
  sizes.release(big, false);
  testing_support::runTask(std::move(first));
  EXPECT_EQ(f()._attachFile, other);
}

TEST_F(ChatAttachTest, TheAttachButtonOpensTheSheetAndTheFileTilePicksInsideThePromptGate) {
  pickAnswer = realFile("picked.pdf");
  // The promise holds the pick open, so the test can look at the state while the file dialog would
  // be on screen. start() comes before finish() can resolve it.
  pickGate = std::make_shared<QPromise<void>>();
  pickGate->start();
  QTest::mouseClick(composer->view()->attachButton(), Qt::LeftButton);
  pump();
  QList<kit::AppBottomSheetTileItem*> tiles = window.findChildren<kit::AppBottomSheetTileItem*>("AttachTile");
  ASSERT_EQ(tiles.size(), 6) << "no money tile with the wallet feature off";
  QStringList labels;
  for (auto* t : tiles) labels << t->text();
  EXPECT_EQ(labels, (QStringList{"Photo", "Video", "Voice message", "File", "Contact", "Table"}));
  // Index 3 is the "File" tile, as the label list just checked shows.
  tiles[3]->click();
  pump();
  EXPECT_EQ(picks, 1);
  // The count covers the whole time of the pick and has to fall back to 0 afterwards; a count left
  // at 1 would look like a prompt that is still open.
  EXPECT_EQ(BiometricPromptGate::activeCount(), 1) << "the dialog counts as a system prompt";
  pickGate->finish();
  pump();
  EXPECT_EQ(BiometricPromptGate::activeCount(), 0);
  EXPECT_EQ(f()._attachFile, files.filePath("picked.pdf"));
  EXPECT_TRUE(window.findChildren<kit::AppBottomSheetTileItem*>("AttachTile").isEmpty()) << "the sheet closed first";
}

TEST_F(ChatAttachTest, AFilePickedAfterTheChatClosedAttachesNothing) {
  pickAnswer = realFile("late.pdf");
  pickGate = std::make_shared<QPromise<void>>();
  pickGate->start();
  // Starts the pick without the sheet. The lambda uses the fixture, which outlives the closed
  // screen and the task.
  QCoro::Task<> picking = attach()._pickAndPromptSendFile([this](QWidget*) { return pickFile(); }, "file");
  pump();
  closeScreen();
  pickGate->finish();
  // The task is still run to its end after the screen has gone, so code after the pick gets its
  // chance to touch a dead composer.
  testing_support::runTask(std::move(picking));
  // The size checker belongs to the fixture and can be asked after the screen closed; an empty
  // list shows that the path stopped before the check.
  EXPECT_TRUE(sizes.asked.isEmpty()) << "no size check, no attachment";
}

// Walks through the conditions one by one: first the wallet switch, then the peer. GroupAttachTest
// covers the chat type.
TEST_F(ChatAttachTest, TheMoneyTileNeedsTheWalletAOneToOneChatAndAPeer) {
  EXPECT_FALSE(attach()._moneyChatOrNull()) << "wallet feature off";
  wallets.set(true);
  const std::optional<Chat> chat = attach()._moneyChatOrNull();
  ASSERT_TRUE(chat);
  EXPECT_EQ(attach()._peerIdOf(*chat), "u1");
  ChatFields fields = **chat;
  // The padded, the empty and the plain id leave no peer: ids are compared trimmed and blank ones
  // are skipped.
  fields.participantIds = {" me ", "", "me"};
  EXPECT_FALSE(attach()._peerIdOf(Chat(fields))) << "every participant is the account itself";

  QTest::mouseClick(composer->view()->attachButton(), Qt::LeftButton);
  pump();
  QList<kit::AppBottomSheetTileItem*> tiles = window.findChildren<kit::AppBottomSheetTileItem*>("AttachTile");
  // With the wallet on, the money tile joins the six others at the end of the sheet.
  ASSERT_EQ(tiles.size(), 7);
  EXPECT_EQ(tiles.last()->text(), "Money");
  tiles.last()->click();
  pump();
  ASSERT_EQ(money.size(), 1);
  // The recorded call ends in the peer's id and the chat's id, so the tile passed on this chat and
  // its peer.
  EXPECT_TRUE(money.first().endsWith("|u1|c1"));
}

class GroupAttachTest : public AttachStage {
 protected:
  GroupAttachTest() { openScreen("g1"); }
};

// The wallet is switched on, so the missing money chat comes from the group and not from the
// feature.
TEST_F(GroupAttachTest, NoMoneyInAGroup) {
  wallets.set(true);
  EXPECT_FALSE(attach()._moneyChatOrNull());
}

}  // namespace
}  // namespace app::composer

namespace app::composer {
namespace {

// A tap on the tile of a location about to be sent shows its preview sheet.
TEST_F(ChatAttachTest, ATapOnTheLocationBannerShowsItsPreviewSheet) {
  kit::MapTileSettings tiles;  // no public tile host from a test
  tiles.urlTemplate = QStringLiteral("https://127.0.0.1:9/{z}/{x}/{y}.png");
  // The shared loader is configured before the tap, because the map in the sheet asks it for tiles
  // as soon as it is shown.
  kit::MapTileLoader::configureShared(tiles);
  f()._attachLocation = ChatDraftLocation{52.52, 13.405, 12.6, QStringLiteral("Café am Platz")};
  ASSERT_TRUE(tapBannerTile());
  QWidget* sheet = nullptr;
  // Searches the application's widgets by object name and visibility, so the test does not depend
  // on which widget is the sheet's parent.
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->objectName() == QStringLiteral("LocationPreviewSheet") && w->isVisible()) sheet = w;
  }
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->findChild<kit::LocationMapPreview*>(), nullptr);
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("LocationSheetName"))->text(), QStringLiteral("Café am Platz"));
  // The accuracy of 12.6 is shown rounded, as 13.
  EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("LocationSheetAccuracy"))->text().contains(QStringLiteral("13")));
}

// A tap on an attached picture's tile opens its full-screen preview; its back
// button returns to the composer with the attachment kept and the key focus
// back in the input.
TEST_F(ChatAttachTest, ATapOnAnAttachedPicturesTileOpensItsPreviewAndBackReturns) {
  QImage picture(320, 200, QImage::Format_RGB32);
  // A real, decodable PNG of known size, because the test waits for the decoded image and compares
  // its dimensions.
  picture.fill(QColor(0x1E, 0x88, 0xE5));
  const QString path = files.filePath(QStringLiteral("holiday.png"));
  ASSERT_TRUE(picture.save(path, "PNG"));
  f()._attachFile = path;
  // Qt reports a focus widget for an active window, so the check at the end needs the window to be
  // active first.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  input->setFocus();
  ASSERT_TRUE(tapBannerTile());
  auto* preview = window.findChild<LocalImagePreviewScreen*>();
  ASSERT_NE(preview, nullptr) << "the tap opens the picture's preview";
  // The picture is loaded asynchronously; the wait ends as soon as it is there and gives up after
  // 5 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->imageView()->hasImage(); }, 5000));
  EXPECT_EQ(preview->imageView()->fullSize(), QSize(320, 200));
  // A wider window than the picture: it lies on black above and below.
  ASSERT_GT(preview->imageView()->imageRect().top(), 20);
  // Row 10 lies above the picture, whose top edge was just checked to be below 20, so this pixel
  // belongs to the background.
  EXPECT_EQ(preview->grab().toImage().pixelColor(preview->width() / 2, 10), QColor(Qt::black));
  // The QPointer turns null if closing deletes the preview, so the wait below accepts both a
  // deleted and a hidden screen without touching freed memory.
  QPointer<LocalImagePreviewScreen> open(preview);
  preview->backButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 5000));
  pump();
  EXPECT_EQ(f()._attachFile, path) << "closing the preview keeps the attachment";
  EXPECT_TRUE(composer->view()->bannerArea()->findChild<AttachThumbChip*>());
  EXPECT_EQ(QApplication::focusWidget(), input) << "the input has the key focus again, so Enter sends";
}

// In a share's row of tiles, a tap on the video's tile opens the video preview
// on that file.
TEST_F(ChatAttachTest, ATapOnAVideoTileOfAShareOpensTheVideoPreview) {
  // The fake players have to be in place before the preview opens and creates its player.
  testing_support::FakeMediaPlayers players;
  const QString picture = realFile(QStringLiteral("a.png"));
  const QString clip = realFile(QStringLiteral("harbour.mp4"));
  attach()._attachFilesAsShare({picture, clip});
  pump();
  const QList<AttachThumbChip*> tiles = composer->view()->bannerArea()->findChildren<AttachThumbChip*>();
  ASSERT_EQ(tiles.size(), 2);
  // The tiles follow the order of the share, so the last one is the clip.
  QTest::mouseClick(tiles.last(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
  pump();
  EXPECT_NE(window.findChild<LocalVideoPreviewScreen*>(), nullptr);
  EXPECT_EQ(window.findChild<LocalImagePreviewScreen*>(), nullptr);
  // Exactly one player was made, so the picture's tile did not create one of its own.
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_EQ(players.last().path(), clip);
}

// The program's own file dialog (Qt's, not the platform's) inside the prompt gate.
class FileDialogAttachTest : public test::AttachStage {
 protected:
  FileDialogAttachTest() {
    // Set before a dialog is built, so the pick below yields a widget dialog the test can find and
    // fill in.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    openScreen();
  }
  // openScreen() runs in this class's constructor body, where the virtual call already reaches
  // this override; from the base constructor it would not.
  AttachServices services() override {
    AttachServices s = AttachStage::services();
    s.openFileDialog = {};
    return s;
  }
};

TEST_F(FileDialogAttachTest, TheChosenFileIsAttachedAndACancelAttachesNothing) {
  const QString path = realFile("chosen.txt");
  ChatAttachments* a = &attach();
  QCoro::Task<> picking = a->_pickAndPromptSendFile([a](QWidget* c) { return a->_pickFromFiles(c); }, "file");
  pump();
  auto* dialog = window.findChild<QFileDialog*>("AttachFileDialog");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog) || QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
  EXPECT_EQ(BiometricPromptGate::activeCount(), 1);
  // The dialog's folder model loads on its own thread before the file can be chosen.
  ASSERT_TRUE(dialog->isVisible());
  // The folder is set first, so the bare file name typed below resolves against it.
  dialog->setDirectory(files.path());
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_TRUE(name) << "Qt's own dialog, with its file name field";
  QTest::keyClicks(name, "chosen.txt");
  // Polls for up to 200 x 10 ms = 2 s until the dialog reports the typed file as selected.
  for (int i = 0; i < 200 && dialog->selectedFiles() != QStringList{path}; ++i) QTest::qWait(10);
  ASSERT_EQ(dialog->selectedFiles(), QStringList{path});
  // done() is protected in QFileDialog but public in QDialog. The cast gives access, and the
  // virtual call still runs the file dialog's own version.
  static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
  testing_support::runTask(std::move(picking));
  EXPECT_EQ(BiometricPromptGate::activeCount(), 0);
  EXPECT_EQ(f()._attachFile, path);

  f()._attachFile.reset();
  QCoro::Task<> cancelled = a->_pickAndPromptSendFile([a](QWidget* c) { return a->_pickFromFiles(c); }, "file");
  pump();
  dialog = window.findChild<QFileDialog*>("AttachFileDialog");
  ASSERT_TRUE(dialog);
  // A rejected dialog ends the pick without a file; the task has to finish normally and leave the
  // attachment empty.
  dialog->reject();
  testing_support::runTask(std::move(cancelled));
  EXPECT_FALSE(f()._attachFile);
}

}  // namespace
}  // namespace app::composer
