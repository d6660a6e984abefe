#pragma once
// The composer in the chat screen's slot: the bottom input over the screen's
// shared fields. It keeps the mention-aware text holder in step with the
// input, runs the key table (the application-wide typing handler, the
// input's own keys, the keys the screen's body left), shows the banner of
// the composer targets, sends through ComposerSender over AppController, and
// owns the hold hint, the focus hand-back and the tap-outside rule.

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "ui/chat_detail_screen/attach/attach_services.h"
#include "ui/chat_detail_screen/composer/composer_bottom_input.h"
#include "ui/chat_detail_screen/composer/composer_drafts.h"
#include "ui/chat_detail_screen/composer/composer_keys.h"
#include "ui/chat_detail_screen/composer/composer_sender.h"
#include "ui/chat_detail_screen/composer/mention_input_binding.h"
#include "ui/chat_detail_screen/composer/suggestions/composer_suggestions.h"
#include "ui/chat_detail_screen/composer/tap_outside.h"
#include "ui/chat_detail_screen/composer_slot.h"

namespace app {
class AppLocalizations;
class SpellComposerEngine;
class TimelineUserPills;
}

namespace app::composer {

// The texts of the widget's language (English outside any language scope).
const AppLocalizations& composerTextsOf(const QWidget* w);

// What every chat composer of the program shares.
struct ChatComposerServices {
  Clock* clock = nullptr;
  // SocketIoService.emitTyping (at most one notice per chat in 3 s).
  std::function<void(const QString& chatId)> emitTyping;
  // The debug switch of the geometry log and outlines (none: off).
  Observable<bool>* geometryDebug = nullptr;
  // The debug switch of the "System menu" chips (none: off).
  Observable<bool>* systemMenuButton = nullptr;
  // The store the composers send through; AppController's when none is given.
  std::function<std::unique_ptr<ComposerStore>(AppController&)> makeStore;
  // The emoji button's picker: the chosen emoji, or none (none here: the button does nothing).
  std::function<QCoro::Task<std::optional<QStringList>>(QWidget* context)> pickEmojis;
  // Paste, drop, the attach sheet and voice messages.
  AttachServices attach;
  // The mention picker and the emoji suggestions.
  ComposerSuggestionServices suggestions;
};

class ChatAttachments;
class ChatVoice;
class ComposerSpellOverlay;
class ComposerSuggestions;
class ComposerTools;
class ComposerMentionPicker;
class ComposerEmojiSuggestStrip;

// Makes chat screens use this composer from now on.
void installChatComposer(ChatComposerServices services);

class ChatComposer : public ChatComposerArea {
  Q_OBJECT
 public:
  ChatComposer(ComposerHost& host, ChatComposerServices services, QWidget* parent);
  ~ChatComposer() override;

  void focusInput() override;
  void applyPendingDraft() override;
  void flushDraft(bool inDispose) override;
  void chatChanged(const ComposerChatFacts& facts) override;

  // The hint pill above the composer (3 s and the touch icon by default).
  void setHoldHint(std::optional<QString> text, std::chrono::milliseconds duration = std::chrono::seconds(3),
                   kit::Icon icon = kit::Icon::infoOutline);
  // A short notice: the hint pill with the information icon for 4 s.
  void showInlinePill(const QString& text, kit::Icon icon = kit::Icon::infoOutline,
                      std::chrono::milliseconds duration = std::chrono::seconds(4));
  // Drops the first composer state (edit, reply, contact, file, location, forward, share).
  bool dismissComposerOverlayState();
  void dismissOverlayState() override { dismissComposerOverlayState(); }
  bool editLastOwnMessage();
  // The send button and Enter.
  void send();
  void cancelTarget(ComposerCancel which);
  // The screen changed a target (reply, edit, attachment, ...): the banner follows.
  void targetsChanged();
  // Empties the input and its mentions.
  void clearText();
  // Text into the input at its selection; the input takes the focus.
  void redirectTyping(const QString& text);
  void filesDropped(const QStringList& paths) override;
  void refreshPasteAvailable() override;
  void endVoice() override;
  ChatAttachments& attachments() const { return *_attachments; }
  ChatVoice& voice() const { return *_voice; }
  AttachThumbnails* thumbnails() const { return _thumbnails; }

  // The composer's content as a draft (text, mentions and the draft's targets).
  ChatDraft buildCurrentDraft() const;
  ComposerDraftSaver& drafts() { return *_drafts; }

  ComposerBottomInput* view() const { return _view; }
  ComposerKeyTable& keys() { return *_keys; }
  ComposerSender& sender() { return *_sender; }
  ComposerSuggestions& suggestions() const { return *_suggestions; }
  ComposerTools& tools() const { return *_tools; }
  ComposerSpellOverlay* spellOverlay() const;
  ComposerMentionPicker* mentionPicker() const { return _mentionPicker; }
  ComposerEmojiSuggestStrip* emojiStrip() const { return _emojiStrip; }
  HoldHintPill* holdHint() const { return _hint; }
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;

 private:
  ComposerKeyFacts keyFacts() const;
  ComposerKeyHooks keyHooks();
  QCoro::Task<> insertPickedEmojis();
  ComposerSendHooks sendHooks();
  static QCoro::Task<bool> fileFitsLimit(QPointer<ChatComposer> self, QString path);
  void onInputValue();
  void onHolderChanged();
  void onInputChanged();
  void onFocusChanged(bool focused);
  void refreshView();
  // The mention picker and the emoji strip follow the suggestions' state.
  void refreshSuggestionViews();
  void buildSuggestions();
  // The formatting shortcuts, the strip above the input and the context menu.
  void buildTools();
  void hookCaretStrip();
  void rebuildBanner();
  void pullTargets();
  void pushTargets();
  void insertNewline();
  void placeHint();
  // The screen's spell engine: its misspelled spans underline the input, its key step runs in the input's table.
  void watchSpellEngine();
  // With the geometry switch on: outlines and, after the frame, the log line when it changed.
  void logComposerGeometry();
  void onSpellChanged();
  // The screen lays its areas out again for the composer's new height.
  void requestScreenLayout();
  bool tapOutside(QObject* watched, QEvent* event);
  ChatScreenFields& fields() const;

  ComposerHost& _host;
  ChatComposerServices _services;
  QPointer<QWidget> _screen;
  ComposerBottomInput* _view;
  HoldHintPill* _hint;
  std::unique_ptr<ComposerStore> _store;
  ComposerTargets _targets;
  std::unique_ptr<ComposerSender> _sender;
  std::unique_ptr<ComposerKeyTable> _keys;
  AttachThumbnails* _thumbnails;
  std::unique_ptr<TimelineUserPills> _userPills;  // names in the banners' summaries
  ChatAttachments* _attachments;
  ChatVoice* _voice = nullptr;
  ComposerChatFacts _chat;
  QPointer<SpellComposerEngine> _spellEngine;
  QPointer<ComposerSpellOverlay> _spellOverlay;
  TapOutsideTracker _tapOutside;
  ScopedTimer _hintTimer;
  QString _lastInputText;
  QString _bannerKey;
  int _typingHandler = 0;
  int _geometryListener = 0;
  QString _lastComposerGeomLine;
  std::unique_ptr<MentionInputBinding> _mentions;
  ComposerSuggestions* _suggestions = nullptr;
  ComposerTools* _tools = nullptr;
  ComposerMentionPicker* _mentionPicker = nullptr;
  ComposerEmojiSuggestStrip* _emojiStrip = nullptr;
  std::unique_ptr<ComposerDraftSaver> _drafts;
  bool _applyingDraft = false;
};

}  // namespace app::composer
