#pragma once
// Content that enters the composer other than by typing: pasted text and
// images, files dropped on the chat, the attach sheet with its tiles and
// pickers, a shared contact and a table. Each single file goes through
// promptAndSendFile: it becomes the composer's attachment (the other targets
// and the reply go, edit mode ends) and is size-checked; a failed check
// drops only that attachment. Nothing here sends: the send button does.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/chat.h"
#include "ui/chat_detail_screen/attach/attach_services.h"

namespace app {
struct ChatScreenFields;
struct ClipboardImage;
class ComposerHost;
class ComposerClipboard;
}

namespace app::composer {

class ChatComposer;

class ChatAttachments : public QObject {
  Q_OBJECT
 public:
  ChatAttachments(ChatComposer& composer, ComposerHost& host, AttachServices services, Clock& clock);

  // ---- paste ----
  // Clipboard text into the input at the caret (in place of the selection).
  QCoro::Task<> _composerPaste(bool plain = false);
  // The image paste: true when a clipboard image became the attachment.
  QCoro::Task<bool> _handlePasteFromClipboard();
  // A paste chord while the input does not have the focus.
  QCoro::Task<> _handleGlobalPaste();
  QCoro::Task<> _pasteFromClipboard();
  QCoro::Task<> _pasteImageFromContextMenu();
  QCoro::Task<> _clearClipboardFromOverlay();
  QCoro::Task<> _refreshPasteAvailable();
  bool clipboardHasText() const { return _clipboardHasText; }
  bool clipboardHasImage() const { return _clipboardHasImage; }

  // ---- files ----
  QCoro::Task<> _promptAndSendFile(QString path);
  QCoro::Task<> _onFilesDropped(QStringList paths);
  void _attachFilesAsShare(const QStringList& paths);

  // ---- the attach sheet ----
  void _onAttachPressed();
  std::optional<Chat> _moneyChatOrNull() const;
  std::optional<QString> _peerIdOf(const Chat& chat) const;
  QCoro::Task<> _pickAndPromptSendFile(FilePick picker, QString kind);
  void _logAttachPicked(const QString& kind, const QStringList& files, const QDateTime& start);
  QCoro::Task<std::optional<QString>> _pickFromFiles(QWidget* context);
  QCoro::Task<std::optional<QString>> _pickPhotoFromCamera(QWidget* context);
  QCoro::Task<std::optional<QString>> _pickVideoFromCamera(QWidget* context);
  void _showCameraError(const CameraPlatformError& error);
  // The camera in photo or video mode, its file into the composer (not awaited).
  void startCameraPick(bool video);
  QCoro::Task<> _pickAndStartShareContact();
  QCoro::Task<> _insertTableViaWizard();

  // The voice tile of the sheet (the recorder sheet).
  std::function<void()> recordVoiceViaSheet;
  const AttachServices& services() const { return _services; }
  void afterDelay(std::chrono::milliseconds delay, std::function<void()> callback);

 signals:
  // The clipboard facts changed (the paste toolbar follows).
  void pasteAvailabilityChanged();

 private:
  bool mounted() const;
  QWidget* context() const;
  // Leaves edit mode: the edit goes and the input text with it.
  void leaveEditMode();
  // Sets one composer target: edit mode ends, the other targets and the reply go; the input takes the focus.
  void takeComposerTarget(std::function<void(ChatScreenFields&)> set);
  QCoro::Task<std::optional<ClipboardImage>> readImageOrLog(QString tag);
  void showError(const QString& title, const QString& message);
  QCoro::Task<bool> fitsLimit(QString path);

  ChatComposer& _composer;
  ComposerHost& _host;
  AttachServices _services;
  Clock& _clock;
  ComposerClipboard* _clipboard;
  bool _clipboardHasText = false;
  bool _clipboardHasImage = false;
};

// Inserts a block of text in place of the selection (at the end without a
// valid selection), set apart by blank lines; the caret right after it.
struct BlockInsertion {
  QString text;
  int caret = 0;
};
BlockInsertion insertBlock(const QString& text, int selectionStart, int selectionEnd, const QString& block);

// Text with a paste: the range [start, end) replaced (an invalid range pastes
// at the end), the caret right after the pasted text, in UTF-16 units.
BlockInsertion pasteInto(const QString& text, int selectionStart, int selectionEnd, const QString& pasted);

}  // namespace app::composer
