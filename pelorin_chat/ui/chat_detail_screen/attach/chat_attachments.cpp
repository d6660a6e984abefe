/*
 * Turns what the user pastes, drops or picks into either composer text or a pending attachment
 * shown above the input. Text goes in at the caret, while files, contacts and shares go through
 * takeComposerTarget, which clears the previous target before setting the new one in the host's
 * ChatScreenFields. The longer flows are coroutines: they start a clipboard read, picker or check,
 * wait, then confirm that the object still exists and the screen is still mounted before touching
 * shared state. Picked files, pasted images and single dropped files meet in _promptAndSendFile,
 * which attaches first and checks the size afterwards. Nothing here sends a message; a chosen file
 * waits in the composer.
 */
#include "ui/chat_detail_screen/attach/chat_attachments.h"

#include <QDebug>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/file_helpers.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/voice_recording.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/attach/composer_clipboard.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/composer_slot.h"
#include "ui/file_actions/upload_size_check.h"
#include "utils/security/pin_guard.h"

namespace app::composer {

namespace {

// Rethrows the stored exception because an exception_ptr gives no direct access to its text. The
// pointer must not be null, so callers test it first. A CameraPlatformError yields its fixed
// what() text here, without its code or message.
QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Takes the path by value, since it runs on a worker thread with its own copy. A directory or a
// missing path gives false.
bool isFileAt(QString path) { return QFileInfo(path).isFile(); }

// The attach sheet's tiles, in their order.
enum class AttachTile { photo, video, voice, file, contact, table, money };

}  // namespace

// Replaces the selection with the pasted text and puts the caret right after it. With "hello",
// selection 1 to 3 and "XY", the result is "hXYlo" with the caret at 3. The ends may come in
// either order.
BlockInsertion pasteInto(const QString& text, int selectionStart, int selectionEnd, const QString& pasted) {
  const int size = int(text.size());
  int lo = std::min(selectionStart, selectionEnd);
  int hi = std::max(selectionStart, selectionEnd);
  // A missing or outdated selection, such as -1, means append: both ends move to the end of the
  // text, so nothing gets replaced.
  if (lo < 0 || hi < 0 || hi > size) lo = hi = size;
  return {text.left(lo) + pasted + text.mid(hi), lo + int(pasted.size())};
}

// Inserts a block so that a blank line separates it from the text on either side. With "ab", the
// caret at 1 and block "T", the result is "a\n\nT\n\nb" and the caret is 4, just after the block.
BlockInsertion insertBlock(const QString& text, int selectionStart, int selectionEnd, const QString& block) {
  // An empty block changes nothing, and even selected text stays. The caret goes to the later end
  // of the selection, clamped into the text, so -1 becomes 0.
  if (block.isEmpty()) return {text, std::clamp(std::max(selectionStart, selectionEnd), 0, int(text.size()))};
  const int size = int(text.size());
  int lo = std::min(selectionStart, selectionEnd);
  int hi = std::max(selectionStart, selectionEnd);
  if (lo < 0 || hi < 0 || hi > size) lo = hi = size;
  const QString before = text.left(lo);
  const QString after = text.mid(hi);
  QString lead;
  // Adds just the newlines that are lacking: "a" gets two, "a\n" gets one, "a\n\n" gets none. At
  // the very start of the text no separator is needed.
  if (!before.isEmpty()) lead = before.endsWith(QLatin1String("\n\n")) ? QString() : before.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n");
  QString trail;
  // The same top-up on the far side, counting the newlines that the following text already starts
  // with.
  if (!after.isEmpty()) trail = after.startsWith(QLatin1String("\n\n")) ? QString() : after.startsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n");
  const QString head = before + lead + block;
  // The caret is measured before the trailing separator, so typing continues directly after the
  // block and not in the next paragraph.
  return {head + trail + after, int(head.size())};
}

// The composer becomes the QObject parent and so deletes this object with itself. runAttachSheet
// relies on that parent being the composer widget.
ChatAttachments::ChatAttachments(ChatComposer& composer, ComposerHost& host, AttachServices services, Clock& clock)
    : QObject(&composer), _composer(composer), _host(host), _services(std::move(services)), _clock(clock) {
  _clipboard = _services.clipboard ? _services.clipboard : &SystemComposerClipboard::instance();
}

bool ChatAttachments::mounted() const { return _host.mounted(); }

// The callback may fire after widgets are gone, so it has to carry its own guards, as the attach
// sheet's does with a QPointer.
void ChatAttachments::afterDelay(std::chrono::milliseconds delay, std::function<void()> callback) {
  _clock.startTimer(delay, std::move(callback));
}

QWidget* ChatAttachments::context() const { return &_composer; }

void ChatAttachments::showError(const QString& title, const QString& message) {
  if (_services.showError) {
    _services.showError(context(), title, message);
    return;
  }
  fireAndForget(kit::showApiErrorBottomSheet(context(), kit::ApiErrorSheetRequest{.message = message, .title = title}),
                QStringLiteral("[ChatDetail] error sheet"));
}

// Makes one thing the composer's target: edit mode, reply, contact, file, location, forward and
// share are dropped before set runs, so two targets don't mix. set must come after the resets or
// its value would be wiped, and targetsChanged comes last so that the composer sees the final
// state. A typed draft survives unless a message was being edited.
void ChatAttachments::takeComposerTarget(std::function<void(ChatScreenFields&)> set) {
  ChatScreenFields& f = _host.fields();
  leaveEditMode();
  f._replyTo.reset();
  f._shareContact.reset();
  f._shareContactExtra.reset();
  f._attachFile.reset();
  f._attachLocation.reset();
  f._forwardSource.reset();
  f._shareSource.reset();
  set(f);
  _composer.targetsChanged();
  _composer.focusInput();
}

// While a message is being edited the input holds that message's text, so it is cleared along with
// the id; otherwise it would be left behind as a new draft. Outside edit mode the text is left
// alone.
void ChatAttachments::leaveEditMode() {
  ChatScreenFields& f = _host.fields();
  if (!f._editingMessageId) return;
  f._editingMessageId.reset();
  _composer.clearText();
}

// ---- paste --------------------------------------------------------------------------------------

QCoro::Task<> ChatAttachments::_composerPaste(bool plain) {
  // The coroutine can outlive this object while the clipboard is read. The QPointer turns null in
  // that case.
  QPointer<ChatAttachments> self(this);
  QCoro::Task<std::optional<QString>> reading = _clipboard->readTextForMessage(plain);
  const std::optional<QString> text = co_await std::move(reading);
  // self is tested first, because mounted() reads a member and must not run on a deleted object.
  if (!self || !text || text->isEmpty() || !mounted()) co_return;
  ComposerInput* input = _composer.view()->input();
  if (!input->isVisible()) {
    // No input on screen: the edit goes to the text holder.
    MentionEditingController* holder = _host.fields()._inputController;
    if (!holder) co_return;
    const BlockInsertion next = pasteInto(holder->text(), holder->selectionStart(), holder->selectionEnd(), *text);
    holder->setValue(next.text, next.caret, next.caret);
    co_return;
  }
  // Through the input's own editing path, as typing: one edit, the caret after the pasted text.
  const TextEditValue v = input->value();
  // The input's value is read after the wait, so the range matches what is there now. The bounds
  // follow the same rule as pasteInto: an invalid selection means the end of the text.
  const int size = int(v.text.size());
  int lo = std::min(v.selectionStart, v.selectionEnd);
  int hi = std::max(v.selectionStart, v.selectionEnd);
  if (lo < 0 || hi < 0 || hi > size) lo = hi = size;
  QTextCursor cursor(input->document());
  // The anchor goes to lo and the position to hi, which selects the range; insertText then
  // replaces it. With lo equal to hi it is a plain insertion.
  cursor.setPosition(lo);
  cursor.setPosition(hi, QTextCursor::KeepAnchor);
  cursor.insertText(*text);
  input->setTextCursor(cursor);
  // Scrolling waits for the next frame, and the input may be destroyed before that, hence the
  // guarded pointer.
  QPointer<ComposerInput> shown(input);
  _host.afterNextFrame([shown] {
    if (shown) shown->ensureCursorVisible();
  });
}

// Reads the clipboard image and turns a failure into "no image", so callers need no try block of
// their own. The tag is taken by value because it is used after the wait, when a caller's
// temporary would be gone.
QCoro::Task<std::optional<ClipboardImage>> ChatAttachments::readImageOrLog(QString tag) {
  std::optional<ClipboardImage> image;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<ClipboardImage>> reading = _clipboard->readImage();
    image = co_await std::move(reading);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed read is a console line with the error and counts as no image.
  if (failure) qInfo().noquote() << tag + errorText(failure) + QLatin1Char('\n');
  co_return image;
}

// The result says whether an image was taken, not whether it stayed attached: it is true even when
// the size check removes the file again. _handleGlobalPaste tries text only on false.
QCoro::Task<bool> ChatAttachments::_handlePasteFromClipboard() {
  QPointer<ChatAttachments> self(this);
  QCoro::Task<std::optional<ClipboardImage>> reading = readImageOrLog(QStringLiteral("[ChatDetail/paste] "));
  const std::optional<ClipboardImage> image = co_await std::move(reading);
  if (!image || !self || !mounted()) co_return false;
  QCoro::Task<> prompting = _promptAndSendFile(image->path);
  co_await std::move(prompting);
  co_return true;
}

// Handles a paste made outside the input. An image wins over text, so a clipboard holding both
// gives an attachment and no text.
QCoro::Task<> ChatAttachments::_handleGlobalPaste() {
  QPointer<ChatAttachments> self(this);
  QCoro::Task<bool> imagePaste = _handlePasteFromClipboard();
  const bool tookImage = co_await std::move(imagePaste);
  if (!self || tookImage) co_return;
  std::optional<QString> text;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> reading = _clipboard->readTextForMessage(false);
    text = co_await std::move(reading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qInfo().noquote() << "[ChatDetail/paste] text: " + errorText(failure);
  if (!self || !text || text->isEmpty() || !mounted()) co_return;
  ComposerInput* input = _composer.view()->input();
  // The text is dropped when the input is hidden or disabled, unlike in _composerPaste, which then
  // writes to the text holder.
  if (!input->isVisible() || !input->isEnabled()) co_return;
  _composer.redirectTyping(*text);
}

// _clipboardHasImage is the state of the last _refreshPasteAvailable and may be out of date. If
// the image can't be read any more, the flow falls through to a text paste.
QCoro::Task<> ChatAttachments::_pasteFromClipboard() {
  QPointer<ChatAttachments> self(this);
  if (_clipboardHasImage) {
    QCoro::Task<std::optional<ClipboardImage>> reading = readImageOrLog(QStringLiteral("[ChatDetail/paste-chip] "));
    const std::optional<ClipboardImage> image = co_await std::move(reading);
    if (!self) co_return;
    if (image && mounted()) {
      QCoro::Task<> prompting = _promptAndSendFile(image->path);
      co_await std::move(prompting);
      co_return;
    }
  }
  QCoro::Task<> pasting = _composerPaste(false);
  co_await std::move(pasting);
}

// The menu entry asks for an image explicitly, so there is no fallback to text when none can be
// read.
QCoro::Task<> ChatAttachments::_pasteImageFromContextMenu() {
  QPointer<ChatAttachments> self(this);
  QCoro::Task<std::optional<ClipboardImage>> reading = readImageOrLog(QStringLiteral("[ChatDetail/ctx-paste-image] "));
  const std::optional<ClipboardImage> image = co_await std::move(reading);
  if (!self || !image || !mounted()) co_return;
  QCoro::Task<> prompting = _promptAndSendFile(image->path);
  co_await std::move(prompting);
}

QCoro::Task<> ChatAttachments::_clearClipboardFromOverlay() {
  QPointer<ChatAttachments> self(this);
  QCoro::Task<> clearing = _clipboard->clear();
  co_await std::move(clearing);
  if (!self || !mounted()) co_return;
  // Refreshing after the clear updates the two flags and emits the signal if they changed, so
  // listeners learn that the clipboard is empty.
  QCoro::Task<> refreshing = _refreshPasteAvailable();
  co_await std::move(refreshing);
}

// Text and image are asked about separately, so a failure in one counts as "not there" and doesn't
// hide the other.
QCoro::Task<> ChatAttachments::_refreshPasteAvailable() {
  QPointer<ChatAttachments> self(this);
  bool hasText = false;
  try {
    hasText = _clipboard->hasText();
  } catch (...) {
    hasText = false;
  }
  bool hasImage = false;
  try {
    QCoro::Task<bool> asking = _clipboard->hasImage();
    hasImage = co_await std::move(asking);
  } catch (...) {
    hasImage = false;
  }
  if (!self || !mounted()) co_return;
  // The signal goes out just on a real change, so repeated refreshes with the same clipboard cause
  // no extra updates.
  if (hasText == _clipboardHasText && hasImage == _clipboardHasImage) co_return;
  _clipboardHasText = hasText;
  _clipboardHasImage = hasImage;
  emit pasteAvailabilityChanged();
}

// ---- files ----------------------------------------------------------------------------------------

QCoro::Task<bool> ChatAttachments::fitsLimit(QString path) {
  if (_services.ensureFileFitsLimit) {
    QCoro::Task<bool> checking = _services.ensureFileFitsLimit(context(), path);
    const bool fits = co_await std::move(checking);
    co_return fits;
  }
  QCoro::Task<bool> checking = ensureFileFitsLimit(context(), _host.app(), path);
  const bool fits = co_await std::move(checking);
  co_return fits;
}

// Attaches the file to the composer, then removes it again if it is over the size limit. The path
// is a by-value copy because it is compared after the wait.
QCoro::Task<> ChatAttachments::_promptAndSendFile(QString path) {
  QPointer<ChatAttachments> self(this);
  // The type comes from the file name alone, without opening the file, so an image without an
  // extension gets no early thumbnail.
  const QString mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
  // The banner's thumbnail decodes on a worker from now on.
  if (mime.startsWith(QLatin1String("image/"))) _composer.thumbnails()->thumbnail(path);
  // Attaching before the check lets the banner appear at once, even if the check takes time.
  takeComposerTarget([path](ChatScreenFields& f) { f._attachFile = path; });
  QCoro::Task<bool> checking = fitsLimit(path);
  const bool fits = co_await std::move(checking);
  if (fits || !self || !mounted()) co_return;
  // Only this attachment goes: a file attached meanwhile stays, and so does the typed caption.
  if (_host.fields()._attachFile != path) co_return;
  _host.fields()._attachFile.reset();
  _composer.targetsChanged();
}

// Routes dropped files by how many exist as regular files: none shows a failure pill, one is
// attached with a size check, several become one share. For example, two files and a folder leave
// two paths, so they go out as a share.
QCoro::Task<> ChatAttachments::_onFilesDropped(QStringList paths) {
  if (paths.isEmpty() || !mounted()) co_return;
  QPointer<ChatAttachments> self(this);
  QStringList kept;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    // Each check on a worker (a network share may be slow), one after another.
    QFuture<bool> checking = QtConcurrent::run(isFileAt, path);
    const bool exists = co_await checking;
    if (exists) kept << path;
  }
  // The loop works on locals alone, so one check after it is enough before members are used again.
  if (!self || !mounted()) co_return;
  if (kept.isEmpty()) {
    _composer.showInlinePill(textsFor(context()).sendFileFailed(), kit::Icon::errorOutline);
  } else if (kept.size() == 1) {
    QCoro::Task<> prompting = _promptAndSendFile(kept.first());
    co_await std::move(prompting);
  } else {
    _attachFilesAsShare(kept);
  }
}

// Several files can't fit into the single _attachFile field, so they travel together as one share
// source, which replaces any earlier target. No size check happens at this point.
void ChatAttachments::_attachFilesAsShare(const QStringList& paths) {
  app::ShareSource share;
  for (const QString& path : paths) share.files << SharedFile{path, QStringLiteral("file"), std::nullopt};
  takeComposerTarget([share](ChatScreenFields& f) { f._shareSource = share; });
}

// ---- the attach sheet -------------------------------------------------------------------------------

std::optional<Chat> ChatAttachments::_moneyChatOrNull() const {
  // No money tile without wallets: a missing observable counts the same as a false one.
  if (!_services.walletsAvailable || !_services.walletsAvailable->value()) return std::nullopt;
  const QString& chatId = _host.fields().chatId;
  for (const Chat& chat : _host.app().data().chats) {
    if (chat->id != chatId) continue;
    // Just personal and p2P chats qualify. Once the current chat is found, any other type ends the
    // search, as the id has been matched.
    if (chat->type == ChatType::personal || chat->type == ChatType::p2P) return chat;
    return std::nullopt;
  }
  return std::nullopt;
}

// Gives the first participant id that is neither blank nor the account's own. Ids are compared
// trimmed, so " abc " equals "abc". With no such id, the attach sheet leaves out the money tile.
std::optional<QString> ChatAttachments::_peerIdOf(const Chat& chat) const {
  const QString own = _host.app().data().accountQrId.trimmed();
  for (const QString& id : chat->participantIds) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty() && trimmed != own) return trimmed;
  }
  return std::nullopt;
}

namespace {

// The sheet, then the chosen tile's action (not awaited).
QCoro::Task<> runAttachSheet(QPointer<ChatAttachments> self, std::optional<Chat> moneyChat, std::optional<QString> peerId) {
  // self can be used unchecked here because the coroutine starts running inside _onAttachPressed,
  // before any wait.
  QWidget* context = self->parent() ? static_cast<QWidget*>(self->parent()) : nullptr;
  const AppLocalizations t = textsFor(context);
  struct Tile {
    AttachTile kind;
    kit::Icon icon;
    QRgb color;
    QString label;
  };
  constexpr QRgb teal = 0xFF009688, green = 0xFF2FA84F, purple = 0xFF8E44AD, blue = 0xFF326AFB, amber = 0xFFFFA000;
  QList<Tile> tiles{{AttachTile::photo, kit::Icon::camera, teal, t.attachNewPhoto()},
                    {AttachTile::video, kit::Icon::videocam, teal, t.attachNewVideo()},
                    {AttachTile::voice, kit::Icon::mic, teal, t.attachVoiceMessage()},
                    {AttachTile::file, kit::Icon::file, green, t.selectFile()},
                    {AttachTile::contact, kit::Icon::person, purple, t.shareContactMenuItem()},
                    {AttachTile::table, kit::Icon::table, blue, t.attachTable()}};
  // The money tile comes last, so leaving it out doesn't shift the others, whose list positions
  // equal their AttachTile values.
  if (moneyChat && peerId) tiles << Tile{AttachTile::money, kit::Icon::wallet, amber, t.walletMoney()};
  const QString title = t.attachMenuTitle();
  // The builder holds its own copies of the tiles and title, so it doesn't depend on this
  // function's locals.
  auto builder = [tiles, title](QWidget*) -> QWidget* {
    QList<QWidget*> items;
    for (const Tile& tile : tiles) {
      auto* item = new kit::AppBottomSheetTileItem(tile.icon, QColor::fromRgba(tile.color), tile.label);
      item->setObjectName(QStringLiteral("AttachTile"));
      const int kind = int(tile.kind);
      // Closing the route with the tile's number makes that number the result of the sheet, which
      // is turned back into an AttachTile below.
      QObject::connect(item, &QAbstractButton::clicked, item, [item, kind] { kit::closeRoute(item, kind); });
      items << item;
    }
    QWidget* menu = kit::appBottomSheetTileMenu(title, Qt::AlignLeft, std::nullopt, items);
    menu->setObjectName(QStringLiteral("AttachSheet"));
    return menu;
  };
  QCoro::Task<std::optional<int>> showing =
      kit::showAppBottomSheet<int>(context, builder, kit::AppSheetOptions{.anchor = kit::SheetAnchor::nearCaller()});
  // A console line with the tiles where they show (the program's end-to-end test clicks them).
  QPointer<QWidget> shownIn(context);
  // The timer is set before the wait on the sheet, since afterwards the tiles would be gone.
  self->afterDelay(std::chrono::milliseconds(400), [shownIn] {
    if (!shownIn) return;
    QWidget* context = shownIn;
    const QList<kit::AppBottomSheetTileItem*> shown = context->window()->findChildren<kit::AppBottomSheetTileItem*>(QStringLiteral("AttachTile"));
    // The file tile is at index 3, so at least four tiles must be found before indexing. Fewer
    // means that the sheet is closed or not built yet.
    if (shown.size() < 4) return;
    const QPoint file = shown[int(AttachTile::file)]->mapToGlobal(shown[int(AttachTile::file)]->rect().center());
    qInfo().noquote() << QStringLiteral("[ChatDetail] attach sheet open tiles=%1 file tile at %2,%3")
                             .arg(shown.size()).arg(file.x()).arg(file.y());
  });
  const std::optional<int> chosen = co_await std::move(showing);
  // An empty result means the sheet was dismissed. A living self also means that context still
  // exists, because context is its parent.
  if (!self || !chosen) co_return;
  ChatAttachments* a = self.data();
  switch (AttachTile(*chosen)) {
    case AttachTile::photo:
      a->startCameraPick(false);
      break;
    case AttachTile::video:
      a->startCameraPick(true);
      break;
    case AttachTile::voice:
      if (a->recordVoiceViaSheet) a->recordVoiceViaSheet();
      break;
    case AttachTile::file:
      // The picker lambda is called before _pickAndPromptSendFile first waits, so the plain
      // pointer a is still valid when it is used.
      fireAndForget(a->_pickAndPromptSendFile([a](QWidget* c) { return a->_pickFromFiles(c); }, QStringLiteral("file")),
                    QStringLiteral("[ChatDetail] attach file"));
      break;
    case AttachTile::contact:
      fireAndForget(a->_pickAndStartShareContact(), QStringLiteral("[ChatDetail] share contact"));
      break;
    case AttachTile::table:
      fireAndForget(a->_insertTableViaWizard(), QStringLiteral("[ChatDetail] insert table"));
      break;
    case AttachTile::money:
      // moneyChat and peerId are tested again because both are dereferenced below.
      if (a->services().showMoneyActionsMenu && moneyChat && peerId) {
        fireAndForget(a->services().showMoneyActionsMenu(context, (*moneyChat)->iconUrl, (*moneyChat)->title, *peerId,
                                                         (*moneyChat)->id),
                      QStringLiteral("[ChatDetail] money"));
      }
      break;
  }
}

}  // namespace

// The chat and peer are fixed at the moment of the press, so the money menu gets that chat even if
// the chat list changes while the sheet is open.
void ChatAttachments::_onAttachPressed() {
  const std::optional<Chat> moneyChat = _moneyChatOrNull();
  const std::optional<QString> peerId = moneyChat ? _peerIdOf(*moneyChat) : std::nullopt;
  fireAndForget(runAttachSheet(QPointer<ChatAttachments>(this), moneyChat, peerId), QStringLiteral("[ChatDetail] attach sheet"));
}

// Common path for the file dialog and the camera. A picker that throws leads to an error sheet,
// one that returns nothing ends quietly as a cancel, and a path goes on to _promptAndSendFile.
QCoro::Task<> ChatAttachments::_pickAndPromptSendFile(FilePick picker, QString kind) {
  QPointer<ChatAttachments> self(this);
  // Taken before the picker opens, so the logged pickMs includes the time the user spends
  // choosing.
  const QDateTime start = QDateTime::currentDateTimeUtc();
  std::optional<QString> file;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> picking = picker(context());
    file = co_await std::move(picking);
  } catch (...) {
    // The exception is kept and handled after the try block, where self can be checked before the
    // error sheet needs this object.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    if (mounted()) showError(textsFor(context()).sendFileFailed(), errorText(failure));
    co_return;
  }
  if (!file || !mounted()) co_return;
  _logAttachPicked(kind, {*file}, start);
  QCoro::Task<> prompting = _promptAndSendFile(*file);
  co_await std::move(prompting);
}

void ChatAttachments::startCameraPick(bool video) {
  if (video) {
    fireAndForget(_pickAndPromptSendFile([this](QWidget* c) { return _pickVideoFromCamera(c); }, QStringLiteral("camera-video")),
                  QStringLiteral("[ChatDetail] camera video"));
  } else {
    fireAndForget(_pickAndPromptSendFile([this](QWidget* c) { return _pickPhotoFromCamera(c); }, QStringLiteral("camera-photo")),
                  QStringLiteral("[ChatDetail] camera photo"));
  }
}

// Logs the number of files and the bare name of the first one, without its folder.
void ChatAttachments::_logAttachPicked(const QString& kind, const QStringList& files, const QDateTime& start) {
  const QString name = files.isEmpty() ? QString() : QUrl::fromLocalFile(files.first()).fileName();
  appLog(LogLabel::app, QStringLiteral("attach ") + kind + QStringLiteral(" picked count=") + QString::number(files.size()) +
                            QStringLiteral(" name=\"") + name + QStringLiteral("\" pickMs=") +
                            QString::number(start.msecsTo(QDateTime::currentDateTimeUtc())));
}

namespace {

QCoro::Task<std::optional<QString>> systemOpenFileDialog(QWidget* context) {
  return kit::pickExistingFile(context, QStringLiteral("AttachFileDialog"));
}

}  // namespace

QCoro::Task<std::optional<QString>> ChatAttachments::_pickFromFiles(QWidget* context) {
  FilePick dialog = _services.openFileDialog ? _services.openFileDialog : FilePick(systemOpenFileDialog);
  // run is a named local so that it stays alive in the coroutine frame until the gate's task has
  // finished. It captures copies and so doesn't need this object.
  std::function<QCoro::Task<std::optional<QString>>()> run = [dialog, context]() { return dialog(context); };
  QCoro::Task<std::optional<QString>> picking = BiometricPromptGate::run(run);
  const std::optional<QString> path = co_await std::move(picking);
  co_return path;
}

// A CameraPlatformError is shown as a pill and returned as "nothing chosen", which keeps
// _pickAndPromptSendFile from adding an error sheet for the same failure. Other exceptions pass
// through to that sheet.
QCoro::Task<std::optional<QString>> ChatAttachments::_pickPhotoFromCamera(QWidget* context) {
  QPointer<ChatAttachments> self(this);
  std::optional<QString> file;
  std::optional<CameraPlatformError> cameraError;
  try {
    // Without the camera screen (tests), nothing is taken.
    if (_services.capturePhoto) {
      QCoro::Task<std::optional<QString>> capturing = _services.capturePhoto(context);
      file = co_await std::move(capturing);
    }
  } catch (const CameraPlatformError& e) {
    // Copied because the caught object ends with the handler, while the pill is shown after it.
    cameraError = e;
  }
  if (cameraError) {
    if (self) _showCameraError(*cameraError);
    co_return std::nullopt;
  }
  co_return file;
}

// Consent is asked for here as a separate step, whereas capturePhoto includes its own. Without a
// consent service the answer counts as yes. Exceptions aren't caught here and reach the caller's
// error sheet.
QCoro::Task<std::optional<QString>> ChatAttachments::_pickVideoFromCamera(QWidget* context) {
  QPointer<ChatAttachments> self(this);
  bool consent = true;
  if (_services.ensureCameraConsent) {
    QCoro::Task<bool> asking = _services.ensureCameraConsent(context);
    consent = co_await std::move(asking);
  }
  if (!consent || !self || !mounted()) co_return std::nullopt;
  std::optional<QString> file;
  // The camera screen runs inside the prompt gate itself; without it (tests) nothing is recorded.
  if (_services.captureVideo) {
    QCoro::Task<std::optional<QString>> capturing = _services.captureVideo(context);
    file = co_await std::move(capturing);
  }
  co_return file;
}

void ChatAttachments::_showCameraError(const CameraPlatformError& error) {
  if (!mounted()) return;
  // These two texts are fixed, not localized.
  const QString text =
      error.code == QLatin1String("permission_denied")
          ? QStringLiteral("Нет доступа к камере. Откройте Системные настройки → Конфиденциальность и безопасность → Камера и разрешите доступ.")
          : QStringLiteral("Не удалось открыть камеру: ") + error.message.value_or(error.code);
  _composer.showInlinePill(text, kit::Icon::errorOutline);
}

QCoro::Task<> ChatAttachments::_pickAndStartShareContact() {
  if (!_services.pickContact) {
    qInfo().noquote() << "[ChatDetail] share contact: no contact picker in this build";
    co_return;
  }
  QPointer<ChatAttachments> self(this);
  QCoro::Task<std::optional<PelorinContact>> picking = _services.pickContact(context());
  const std::optional<PelorinContact> contact = co_await std::move(picking);
  if (!self || !contact || !mounted()) co_return;
  // The target keeps just the contact's id, copied into the lambda, and not the whole contact.
  const QString id = contact->id;
  takeComposerTarget([id](ChatScreenFields& f) { f._shareContact = id; });
}

// A table becomes part of the typed text and not a target, so a pending reply or attachment stays.
// Closing the editor or leaving it empty changes nothing.
QCoro::Task<> ChatAttachments::_insertTableViaWizard() {
  if (!_services.editTable) {
    qInfo().noquote() << "[ChatDetail] insert table: no table editor in this build";
    co_return;
  }
  QPointer<ChatAttachments> self(this);
  QCoro::Task<std::optional<QString>> editing = _services.editTable(context());
  const std::optional<QString> table = co_await std::move(editing);
  if (!self || !mounted() || !table || table->isEmpty()) co_return;
  ComposerInput* input = _composer.view()->input();
  // The text and selection are read after the editor closes, so the table is placed in the input's
  // current content.
  const TextEditValue v = input->value();
  const BlockInsertion next = insertBlock(v.text, v.selectionStart, v.selectionEnd, *table);
  input->setValue(TextEditValue::caretAt(next.text, next.caret));
  _composer.focusInput();
}

}  // namespace app::composer
