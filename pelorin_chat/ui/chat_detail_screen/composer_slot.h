#pragma once
// The slot of the chat screen's bottom input. The screen makes its composer
// through the installed factory (the plain stand-in when none is installed)
// and lays it out under _bottomInputKey; the composer reads and writes the
// shared fields it is handed (_inputController, _composerUi, the composer
// targets, _pendingDraft, _sending) and rebuilds on _composerListenable
// alone, never on the whole screen.
//
// What the screen calls on the composer:
//   focusInput()          after the next frame, from set-up and composer actions;
//   applyPendingDraft()   once, from the first frame (_pendingDraft is set);
//   flushDraft(inDispose) at tear-down, before the shared fields go;
//   chatChanged(facts)    on every rebuild of the screen from the state.
// What the composer calls on the screen: the ComposerHost it is handed.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/chat.h"

class QLineEdit;
class QAbstractButton;

namespace app {

struct ChatScreenFields;
class AppController;

// The chat facts a composer may read on each rebuild (none while the chat is
// not in the state yet).
struct ComposerChatFacts {
  std::optional<Chat> chat;
  bool readOnly = false;
  bool secretModeShown = false;
  bool oneToOne = false;
  QString peerUserId;
};

class ComposerHost {
 public:
  virtual ~ComposerHost() = default;
  virtual AppController& app() = 0;
  virtual ChatScreenFields& fields() = 0;
  // The screen is still shown (checked after every wait).
  virtual bool mounted() const = 0;
  // Runs after the screen's next frame.
  virtual void afterNextFrame(std::function<void()> callback) = 0;
  // An own message was added to this chat (the list scrolls to the tail).
  virtual void ownMessageAdded() = 0;
  // The list area's rectangle in the screen, for overlays placed above the composer.
  virtual QRect listArea() const = 0;
};

class ChatComposerArea : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void focusInput() = 0;
  virtual void applyPendingDraft() = 0;
  virtual void flushDraft(bool inDispose) = 0;
  virtual void chatChanged(const ComposerChatFacts& facts) = 0;
  // Files dropped on the screen (local paths, in drop order); the stand-in attaches the first.
  virtual void filesDropped(const QStringList&) {}
  // The clipboard facts again (first shown, resume).
  virtual void refreshPasteAvailable() {}
  // Tear-down: a recording is cancelled and its file deleted; no timer fires into the screen.
  virtual void endVoice() {}
  // Entering search: the first pending composer state (edit, reply, ...) is dropped.
  virtual void dismissOverlayState() {}
};

using ComposerFactory = std::function<ChatComposerArea*(ComposerHost& host, QWidget* parent)>;

// The factory chat screens use from now on; an empty one brings back the stand-in.
void installComposerFactory(ComposerFactory factory);
ChatComposerArea* makeComposer(ComposerHost& host, QWidget* parent);

// The plain composer: one line of text and a send button; Enter sends
// through AppController.sendMessage. It stands in until the composer exists.
class PlainComposer : public ChatComposerArea {
  Q_OBJECT
 public:
  PlainComposer(ComposerHost& host, QWidget* parent);
  void focusInput() override;
  void applyPendingDraft() override;
  void flushDraft(bool inDispose) override;
  void chatChanged(const ComposerChatFacts&) override {}
  void filesDropped(const QStringList& paths) override;
  QSize sizeHint() const override { return QSize(320, 56); }
  void send();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  ComposerHost& _host;
  QLineEdit* _edit;
  QAbstractButton* _send;
};

}  // namespace app
