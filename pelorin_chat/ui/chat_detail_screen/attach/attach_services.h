#pragma once
// What the composer's attachments and voice messages use of other areas:
// the clipboard, the file dialog, the camera, the contact picker, the table
// editor, the money menu, the upload size check, the recorder and the
// voice-message player, the preference store. The program fills them;
// tests hand in fakes. An empty entry falls back to the program's default
// where there is one (the system clipboard, QFileDialog, the size check over
// AppController, the kit's sheets) and otherwise to "nothing chosen".

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "models/contacts.h"

class QWidget;

namespace app {

class ComposerClipboard;
class PreferenceStore;

// A failure reported by the camera: a code ("permission_denied", ...) and an optional message.
struct CameraPlatformError : std::exception {
  QString code;
  std::optional<QString> message;
  CameraPlatformError(QString c, std::optional<QString> m) : code(std::move(c)), message(std::move(m)) {}
  const char* what() const noexcept override { return "camera platform error"; }
};

using FilePick = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

struct AttachServices {
  ComposerClipboard* clipboard = nullptr;
  // The open-file dialog for one file (run inside BiometricPromptGate.run by the caller).
  FilePick openFileDialog;
  // captureDesktopPhoto (consent, then the capture screen); may throw CameraPlatformError.
  FilePick capturePhoto;
  std::function<QCoro::Task<bool>(QWidget* context)> ensureCameraConsent;
  FilePick captureVideo;
  std::function<QCoro::Task<std::optional<PelorinContact>>(QWidget* context)> pickContact;
  // An empty table editor: the table text, or none when closed.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> editTable;
  std::function<QCoro::Task<>(QWidget* context, QString avatarUrl, QString title, QString peerId, QString chatId)>
      showMoneyActionsMenu;
  Observable<bool>* walletsAvailable = nullptr;
  std::function<QCoro::Task<bool>(QWidget* context, QString path)> ensureFileFitsLimit;
  // The shared error sheet; empty: the kit's.
  std::function<void(QWidget* context, const QString& title, const QString& message)> showError;
  // The key-value preferences ("composer_action_mode"); none: the mode is not kept.
  std::function<PreferenceStore*()> preferences;
  // AudioPlaybackController.stop.
  std::function<QCoro::Task<>()> stopVoicePlayback;
  // Stand-in for AppController.sendChatFile where a test records the send.
  std::function<QCoro::Task<std::optional<QString>>(QString chatId, QString path, QString contentType)> sendVoiceFile;
};

}  // namespace app
