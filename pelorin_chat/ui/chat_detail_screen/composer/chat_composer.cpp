/*
 * Joins the chat's text input, buttons, banner, attachments, voice, drafts and sending into one
 * composer. ChatScreenFields holds the lasting state and _targets is a working copy: pullTargets
 * reads the fields, an action changes the copy, pushTargets writes it back and refreshView
 * redraws. Text changes enter through onInputValue or onHolderChanged and meet in onInputChanged,
 * which drives drafts, typing notices and suggestions. Keys go through ComposerKeyTable and sends
 * through ComposerSender, both calling back through hooks built here.
 */
#include "ui/chat_detail_screen/composer/chat_composer.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "ui/chat_detail_screen/composer/composer_geometry_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/keyboard.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/composer/composer_spell_inputs.h"
#include "ui/chat_detail_screen/composer/composer_spell_overlay.h"
#include "ui/chat_detail_screen/composer/composer_tools.h"
#include "ui/chat_detail_screen/composer/suggestions/composer_suggestions.h"
#include "ui/chat_detail_screen/composer/suggestions/suggestion_views.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/attach/chat_attachments.h"
#include "ui/chat_detail_screen/attach/chat_voice.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/file_actions/upload_size_check.h"
#include "ui/local_previews/local_file_previews.h"
#include "ui/location/location_preview.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/global_key_handlers.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/parts/chat_paging.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/parts/chat_secret_mode.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/parts/timeline_user_pills.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/message_actions/forward_preview.h"
#include "utils/composer_perf_probe.h"

namespace app::composer {

// Falls back to English when the lookup throws std::logic_error. The fallback is static because a
// reference to it is returned and must stay valid after the call.
const AppLocalizations& composerTextsOf(const QWidget* w) {
  static const AppLocalizations english = lookupAppLocalizations(AppLocale::fromName(u"en"));
  try {
    return AppLocalizations::of(w);
  } catch (const std::logic_error&) {
    return english;
  }
}

namespace {

ChatComposerServices& installed() {
  static ChatComposerServices services;
  return services;
}

// Runs the image paste for its effect; whether it took an image is not needed here.
QCoro::Task<> runImagePaste(QCoro::Task<bool> pasting) {
  co_await std::move(pasting);
}

}  // namespace

// The services are stored before the factory is registered, since the factory captures nothing and
// reads installed() on each call. Each composer gets its own copy, so a later install reaches only
// composers created after it.
void installChatComposer(ChatComposerServices services) {
  installed() = std::move(services);
  installComposerFactory([](ComposerHost& host, QWidget* parent) -> ChatComposerArea* {
    return new ChatComposer(host, installed(), parent);
  });
}

// Needs a non-null services.clock, which is dereferenced at once. The order of the body matters:
// the view comes before everything that takes its input, the store before the sender, and the
// attachments before the voice part that is given them.
ChatComposer::ChatComposer(ComposerHost& host, ChatComposerServices services, QWidget* parent)
    : ChatComposerArea(parent), _host(host), _services(std::move(services)), _hintTimer(*_services.clock) {
  // Null when the host is not a widget; the uses below then fall back to the composer itself or
  // skip the step.
  _screen = dynamic_cast<QWidget*>(&host);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _view = new ComposerBottomInput(*_services.clock, this);
  column->addWidget(_view);
  // Made a child of the screen where there is one, so the pill can be drawn above the composer's
  // own top edge instead of being clipped by it.
  _hint = new HoldHintPill(*_services.clock, _screen ? _screen.data() : this);
  _thumbnails = new AttachThumbnails(this);
  _userPills = std::make_unique<TimelineUserPills>(&host.app(), nullptr);
  _attachments = new ChatAttachments(*this, host, _services.attach, *_services.clock);
  _store = _services.makeStore ? _services.makeStore(host.app())
                               : std::make_unique<AppControllerComposerStore>(host.app());
  // The hooks are built before the drafts, keys and voice parts exist. That works because they
  // look up members when called, not when created.
  _sender = std::make_unique<ComposerSender>(fields().chatId, *_store, _targets, sendHooks());
  // The table gets functions rather than values, so each key is judged by the state of that
  // moment. keyFacts() reads _suggestions, so no key may reach the table while that is still null.
  _keys = std::make_unique<ComposerKeyTable>([this] { return keyFacts(); }, keyHooks());
  _drafts = std::make_unique<ComposerDraftSaver>(*_services.clock, host.app(), fields(),
                                                 [this] { return buildCurrentDraft(); });

  ComposerInput* input = _view->input();
  _mentions = std::make_unique<MentionInputBinding>(fields()._inputController, input);
  buildSuggestions();
  input->setPlaceholder(composerTextsOf(this).writeMessage());
  _view->emojiButton()->setToolTip(composerTextsOf(this).chatComposerEmojiButton());
  // Keys reach the table by three ways: this handler while the input has them, the global typing
  // handler below, and eventFilter for key presses sent to the screen.
  input->keyHandler = [this](const kit::KeyPress& key) { return _keys->handleInputKey(key); };
  connect(input, &ComposerInput::valueChanged, this, &ChatComposer::onInputValue);
  connect(input, &ComposerInput::focusChanged, this, &ChatComposer::onFocusChanged);
  connect(input, &ComposerInput::preferredHeightChanged, this, &ChatComposer::requestScreenLayout);
  connect(_view->bannerArea(), &ComposerBannerArea::heightChanged, this, &ChatComposer::requestScreenLayout);
  connect(_view->sendCircle(), &QAbstractButton::clicked, this, &ChatComposer::send);
  connect(_view->attachButton(), &QAbstractButton::clicked, _attachments, &ChatAttachments::_onAttachPressed);
  _voice = new ChatVoice(*this, host, *_attachments, _services.attach, *_services.clock);
  buildTools();
  input->pasteHandler = [this](bool plain) {
    fireAndForget(_attachments->_composerPaste(plain), QStringLiteral("[ChatDetail/paste]"));
  };
  connect(_view->emojiButton(), &QAbstractButton::clicked, this,
          [this] { fireAndForget(insertPickedEmojis(), QStringLiteral("[Composer] emoji")); });
  if (MentionEditingController* holder = fields()._inputController) {
    connect(holder, &MentionEditingController::changed, this, &ChatComposer::onHolderChanged);
  }
  // The global handler is stored outside this object, so it holds a QPointer and answers false
  // once the composer is gone.
  QPointer<ChatComposer> self(this);
  _typingHandler = GlobalKeyHandlers::add(
      [self](QKeyEvent& e) { return self && self->_keys->onGlobalTypingKey(kit::KeyPress::from(e)); });
  if (_screen) _screen->installEventFilter(this);
  // Filtering the whole application is what lets tapOutside see presses on widgets that are not
  // children of the composer.
  qApp->installEventFilter(this);
  if (_services.geometryDebug) {
    // The listener's handle is kept because the destructor has to take it off the notifier again.
    _geometryListener = _services.geometryDebug->listen([self](bool) {
      if (self) self->logComposerGeometry();
    });
  }
  // Takes over targets the fields already hold, then draws them, so the first view is not an empty
  // one.
  pullTargets();
  refreshView();
}

// Undoes the registrations made outside this object. qApp is checked because it is null once the
// application object has been destroyed.
ChatComposer::~ChatComposer() {
  GlobalKeyHandlers::remove(_typingHandler);
  if (_services.geometryDebug) _services.geometryDebug->unlisten(_geometryListener);
  if (qApp) qApp->removeEventFilter(this);
  _tapOutside.finish(false);
}

ChatScreenFields& ChatComposer::fields() const { return _host.fields(); }

// The emoji chosen in the picker go in at the caret (in place of a selection).
QCoro::Task<> ChatComposer::insertPickedEmojis() {
  if (!_services.pickEmojis) co_return;
  QPointer<ChatComposer> self(this);
  QCoro::Task<std::optional<QStringList>> picking = _services.pickEmojis(this);
  const std::optional<QStringList> picked = co_await std::move(picking);
  // The composer may have been deleted while the picker was open, so self is tested before any
  // member is used. No value and an empty list both leave the text as it is.
  if (!self || !picked || picked->isEmpty()) co_return;
  ComposerInput* input = _view->input();
  // Read after the wait, so the emoji go into the text and selection as they are now, not as they
  // were when the picker opened.
  const TextEditValue value = input->value();
  const QString emoji = picked->join(QString());
  // The ends are ordered because a selection can be dragged backwards. For "abcd" with 1 to 3
  // selected and an emoji of size 2, "bc" is replaced and the caret lands at 1 + 2 = 3. Without a
  // valid selection both ends are the text's size, which appends.
  int from = value.selectionValid() ? std::min(value.selectionStart, value.selectionEnd) : int(value.text.size());
  int to = value.selectionValid() ? std::max(value.selectionStart, value.selectionEnd) : from;
  QString text = value.text;
  text.replace(from, to - from, emoji);
  input->setValue(TextEditValue::caretAt(text, from + int(emoji.size())));
  input->setFocus();
}

// Tells the parent's layout that the size hint changed and also posts a layout request to the
// screen. Posting lets the current handler finish before the screen lays itself out.
void ChatComposer::requestScreenLayout() {
  updateGeometry();
  if (_screen) QCoreApplication::postEvent(_screen, new QEvent(QEvent::LayoutRequest));
}

// Adds the suggestion rows to the height of the input row. isHidden() is asked instead of
// isVisible(), so a row counts even while a parent is not on screen yet. The emoji strip's height
// depends on the width, hence heightForWidth.
QSize ChatComposer::sizeHint() const {
  QSize size = _view->sizeHint();
  if (_mentionPicker && !_mentionPicker->isHidden()) size.rheight() += _mentionPicker->sizeHint().height();
  if (_emojiStrip && !_emojiStrip->isHidden()) size.rheight() += _emojiStrip->heightForWidth(width());
  return size;
}

// ---- targets --------------------------------------------------------------------------------

void ChatComposer::pullTargets() {
  const ChatScreenFields& f = fields();
  // The flag is carried over the reset, so a pull can turn sending on but never off. Ending a send
  // has to go through _targets and pushTargets().
  const bool sending = _targets.sending;
  // Starting from an empty value makes a target that was cleared in the fields disappear here too.
  _targets = ComposerTargets{};
  _targets.sending = sending || f._sending;
  _targets.editingMessageId = f._editingMessageId;
  _targets.replyTo = f._replyTo;
  if (f._shareContact) {
    // Begins with the bare id, so a contact that is no longer in the list still remains a target,
    // only without its name and other data.
    PelorinContact contact{.id = *f._shareContact};
    for (const PelorinContact& c : _host.app().data().pelorinContacts) {
      if (c.id == *f._shareContact) contact = c;
    }
    _targets.shareContact = contact;
  }
  _targets.shareContactExtra = f._shareContactExtra;
  _targets.attachFile = f._attachFile;
  if (f._attachLocation) {
    _targets.attachLocation = PickedLocation{f._attachLocation->latitude, f._attachLocation->longitude,
                                             f._attachLocation->accuracy, f._attachLocation->placeName};
  }
  // Both messages and recipients are copied in, but pushTargets() hands back only the messages.
  if (f._forwardSource) {
    _targets.forwardSource = ForwardSource{f._forwardSource->messages, f._forwardSource->recipientChatIds};
  }
  if (f._shareSource) {
    ShareSource share;
    for (const SharedFile& file : f._shareSource->files) share.files << file.path;
    // An empty recipient list is left unset, so code that tests the optional sees no recipients
    // chosen yet.
    if (!f._shareSource->recipientChatIds.isEmpty()) share.recipientChatIds = f._shareSource->recipientChatIds;
    share.text = f._shareSource->text;
    _targets.shareSource = share;
  }
}

// The way back from the working copy to the fields. Call it after each change of _targets that
// must last, because the next pullTargets() overwrites whatever was not pushed, except a set
// sending flag.
void ChatComposer::pushTargets() {
  ChatScreenFields& f = fields();
  f._sending = _targets.sending;
  f._editingMessageId = _targets.editingMessageId;
  f._replyTo = _targets.replyTo;
  // Only the id is stored; pullTargets() looks the contact up again, so the name shown follows the
  // current contact list.
  f._shareContact = _targets.shareContact ? std::optional<QString>(_targets.shareContact->id) : std::nullopt;
  f._shareContactExtra = _targets.shareContactExtra;
  f._attachFile = _targets.attachFile;
  f._attachLocation.reset();
  if (const auto& l = _targets.attachLocation) f._attachLocation = ChatDraftLocation{l->latitude, l->longitude, l->accuracy, l->label};
  if (!_targets.forwardSource) {
    f._forwardSource.reset();
  } else if (f._forwardSource) {
    // The recipients in the field stay as they are. With no source in the field none is created
    // here: a forward starts in the fields, not in the composer.
    f._forwardSource->messages = _targets.forwardSource->messages;
  }
  if (!_targets.shareSource) {
    f._shareSource.reset();
  } else if (f._shareSource) {
    // Files only go: keep the kinds of the ones that stay.
    QList<SharedFile> kept;
    for (const SharedFile& file : f._shareSource->files) {
      // Files are matched by path. If the field holds a, b and c and the copy holds a and c, then
      // b is dropped and the order of the others is kept.
      if (_targets.shareSource->files.contains(file.path)) kept << file;
    }
    f._shareSource->files = kept;
  }
}

// To be called after other code has written to the fields. It goes from the fields to the view,
// the opposite of the send hook with the same name.
void ChatComposer::targetsChanged() {
  pullTargets();
  refreshView();
}

// Cancels one target: pull, change the copy, push, redraw. When cancelComposerTarget reports that
// nothing ran, neither the fields nor the view are touched.
void ChatComposer::cancelTarget(ComposerCancel which) {
  pullTargets();
  const CancelOutcome outcome = cancelComposerTarget(_targets, which);
  if (!outcome.ran) return;
  // Pushed before the text is cleared, because clearing runs the input's change handlers, and
  // drafts are built from the fields.
  pushTargets();
  if (outcome.clearsText) clearText();
  refreshView();
  if (outcome.focusInput) focusInput();
}

// Takes away one target per call, so with several set each call removes the next one. False tells
// the caller that there was nothing to dismiss.
bool ChatComposer::dismissComposerOverlayState() {
  pullTargets();
  const auto which = firstDismissible(_targets);
  if (!which) return false;
  cancelTarget(*which);
  return true;
}

// Empties the controller and the input separately, since the controller may be missing, and then
// sets the stored length so that it agrees with them.
void ChatComposer::clearText() {
  ChatScreenFields& f = fields();
  if (f._inputController) f._inputController->clear();
  _view->input()->setValue(TextEditValue::caretAt(QString(), 0));
  if (f._composerUi) f._composerUi->setInputLength(0);
}

// ---- the view ---------------------------------------------------------------------------------

void ChatComposer::refreshView() {
  // Brings the view in line with _targets and the input's text. It does not pull, so callers that
  // changed the fields have to call pullTargets() first.
  if (fields()._perfProbe) fields()._perfProbe->noteComposerBuild();
  const AppData& data = _host.app().data();
  _view->input()->setFormatterSettings(
      {.doubleSpacePeriod = data.chatDoubleSpacePeriodEnabled, .autoCapitalize = data.chatAutoCapitalizeEnabled});
  const int length = int(_view->input()->toPlainText().size());
  // An attachment or other sendable target counts as content even with no text: length 0 with such
  // a target still gives true.
  const ComposerViewState next{.hasContent = length >= 1 || _targets.hasSendableTarget(),
                               .editing = _targets.editing(),
                               .hasBanner = _targets.hasBanner(),
                               .joined = (_mentionPicker && !_mentionPicker->isHidden()) ||
                                         (_emojiStrip && !_emojiStrip->isHidden()),
                               .sending = _targets.sending};
  const ComposerViewState& now = _view->state();
  // The view is applied only when one of the five flags differs, so frequent calls do not restyle
  // it. A new flag in ComposerViewState has to be added to this comparison, or its change alone
  // would not show.
  if (next.hasContent != now.hasContent || next.editing != now.editing || next.hasBanner != now.hasBanner ||
      next.joined != now.joined || next.sending != now.sending) {
    _view->apply(next);
  }
  rebuildBanner();
  logComposerGeometry();
}

void ChatComposer::logComposerGeometry() {
  const bool on = _services.geometryDebug && _services.geometryDebug->value();
  // Passed on before the early return, so that switching the debug mode off also reaches the view.
  _view->setGeometryDebug(on);
  if (!on) return;
  QPointer<ChatComposer> self(this);
  // Measured after the next frame, when the layout caused by the current change has settled. By
  // then the composer may be gone or the screen closed, hence both checks.
  _host.afterNextFrame([self] {
    if (!self || !self->_host.mounted()) return;
    auto global = [](const QWidget* w, QRect local) -> std::optional<QRectF> {
      // An invisible or empty part is reported as absent instead of as a rectangle with
      // meaningless coordinates.
      if (!w || !w->isVisible() || local.isEmpty()) return std::nullopt;
      return QRectF(QRect(w->mapToGlobal(local.topLeft()), local.size()));
    };
    ComposerBottomInput* view = self->_view;
    ComposerGeometry g;
    g.pill = global(view, view->pillRect());
    g.row = global(view->rowBox(), view->rowBox()->rect());
    g.field = global(view->input(), view->input()->rect());
    g.systemScale = view->devicePixelRatioF();
    g.window = view->window()->size();
    g.length = int(view->input()->toPlainText().size());
    g.multiline = view->input()->toPlainText().contains(u'\n');
    const QString line = composerGeometryLine(g);
    // Many events lead here without moving anything; an unchanged line is not logged again.
    if (line == self->_lastComposerGeomLine) return;
    self->_lastComposerGeomLine = line;
    appLog(LogLabel::app, QStringLiteral("[ComposerGeom]"), line);
  });
}

void ChatComposer::rebuildBanner() {
  const BannerChoice choice = chooseComposerBanner(_targets);
  // The banner's content also follows the recipients and the files of its state.
  QString key = choice.identity;
  if (_targets.forwardSource && _targets.forwardSource->recipientChatIds) key += _targets.forwardSource->recipientChatIds->join(',');
  if (_targets.shareSource && _targets.shareSource->recipientChatIds) key += _targets.shareSource->recipientChatIds->join(',');
  // Skips the rebuild only if the key is the same and the banner area still shows that identity.
  // The second test catches a banner that was changed or removed in the area itself.
  if (key == _bannerKey && choice.identity == _view->bannerArea()->identity()) return;
  _bannerKey = key;
  const AppData& data = _host.app().data();
  const AppLocalizations& l10n = composerTextsOf(this);
  // Names are asked for with the chat's secret mode state, so _chat has to be up to date before
  // the banner is built.
  BannerPorts ports = BannerPorts::over(data, l10n, _userPills->namesFor(data, _chat.secretModeShown, this));
  ports.displayNameByUserId = [&data](const QString& userId, const QString& fallback) {
    return chatScreenDisplayName(data, userId, fallback);
  };
  BannerInputs inputs{&_targets, &data, &l10n, std::move(ports), _chat.chat ? (*_chat.chat)->title : QString(),
                      _thumbnails};
  BannerActions actions;
  // The actions live on in the banner's widgets, so each one checks that the composer still
  // exists.
  QPointer<ChatComposer> self(this);
  actions.cancel = [self](ComposerCancel which) {
    if (self) self->cancelTarget(which);
  };
  actions.removeShareFile = [self](const QString& path) {
    if (!self) return;
    // Pulls first so that the removal starts from the current fields, and pushes before the text
    // is cleared, in the same order as cancelTarget().
    self->pullTargets();
    const CancelOutcome outcome = removeShareFile(self->_targets, path);
    self->pushTargets();
    if (outcome.clearsText) self->clearText();
    self->refreshView();
  };
  actions.openFile = [self](const QString& path, const QString& mimeType) {
    if (self) openLocalFileFullscreen(self, path, mimeType, self->_services.clock);
  };
  actions.openLocation = [self](const PickedLocation& location) {
    if (self) fireAndForget(showLocationPreviewSheet(self, location), QStringLiteral("[Composer] location sheet"));
  };
  // The identity is stored together with the banner, and the check at the top of this method
  // compares with it on the next refresh.
  _view->bannerArea()->setBanner(choice.identity, buildComposerBanner(choice, inputs, actions, _view->bannerArea()));
}

// ---- input changes ------------------------------------------------------------------------------

void ChatComposer::onInputValue() {
  // While the binding is writing into the input, the resulting signal is its own echo; handling it
  // would send the same change back to the controller.
  if (_mentions->syncing()) return;
  // The controller gets the change first, so that drafts, suggestions and the API text read
  // up-to-date mentions.
  _mentions->inputChanged();
  onInputChanged();
}

void ChatComposer::onHolderChanged() {
  // Also a caret moved alone (the spell engine dismissing its toolbar).
  if (_mentions->controllerChanged()) onInputChanged();
}

// Where both ways of changing the text meet: typing in the input and changes made through the
// controller. It also runs for a bare caret or selection move, which is why most steps ask for
// textChanged.
void ChatComposer::onInputChanged() {
  ChatScreenFields& f = fields();
  const QString text = _view->input()->toPlainText();
  const int length = int(text.size());
  if (f._composerUi) {
    f._composerUi->setInputLength(length);
    // A selection counts only while the input has the focus; onFocusChanged() sets the flag again
    // when the focus moves.
    f._composerUi->setHasComposerSelection(_view->input()->hasFocus() && !_view->input()->value().collapsed());
  }
  // A restored draft is not typing: it sends no notice and starts no save.
  if (_applyingDraft) return;
  const bool textChanged = text != _lastInputText;
  _lastInputText = text;
  if (textChanged && f._perfProbe) f._perfProbe->noteKeystroke(length);
  if (textChanged) _drafts->schedule();
  // Emptying the input sends no typing notice.
  if (textChanged && length > 0 && _services.emitTyping) _services.emitTyping(f.chatId);
  // Redraws only when the text passes between empty and not empty. From "" to "h" the view still
  // says no content, so it refreshes; from "h" to "hi" it does not. With a sendable target the
  // content flag is true in any case.
  if (textChanged && (length >= 1) != _view->state().hasContent && !_targets.hasSendableTarget()) refreshView();
  // Also run for a caret move alone, because the caret can enter or leave a mention or emoji
  // trigger without any change of the text.
  _suggestions->refreshAfterChange();
}

void ChatComposer::onFocusChanged(bool focused) {
  ChatScreenFields& f = fields();
  // Stored before the mounted check, so the focus node is right even while the screen is closing.
  if (f._inputFocusNode) f._inputFocusNode->setHasFocus(focused);
  if (!_host.mounted()) return;
  // Cleared before the views are refreshed, so the suggestion rows see no trigger and can hide.
  if (!focused) _suggestions->clearTriggers();
  refreshSuggestionViews();
  // Queued so that the overlay is refreshed after the focus change has been fully handled. Qt
  // drops the call if the overlay is deleted before then.
  if (_spellOverlay) QMetaObject::invokeMethod(_spellOverlay, &ComposerSpellOverlay::refresh, Qt::QueuedConnection);
  if (focused) refreshPasteAvailable();
  if (f._perfProbe) {
    if (focused) {
      f._perfProbe->start();
    } else {
      f._perfProbe->stop();
    }
  }
  if (f._composerUi) f._composerUi->setHasComposerSelection(focused && !_view->input()->value().collapsed());
  _view->update();
}

// Waits a frame, since the caller may just have changed what is visible or enabled. An input that
// is still hidden or disabled by then is left without focus.
void ChatComposer::focusInput() {
  QPointer<ChatComposer> self(this);
  _host.afterNextFrame([self] {
    if (!self || !self->_host.mounted()) return;
    ComposerInput* input = self->_view->input();
    if (input->isVisible() && input->isEnabled()) input->setFocus(Qt::OtherFocusReason);
  });
}

void ChatComposer::applyPendingDraft() {
  ChatScreenFields& f = fields();
  AppController& app = _host.app();
  // The draft is moved out of the fields, so a second call finds an empty one and cannot restore
  // it over text typed in the meantime.
  ChatDraft draft = std::exchange(f._pendingDraft, ChatDraft{});
  // A secret-mode chat's text was kept in memory only.
  if (draft.text.isEmpty() && !f._shareSource && chatInSecretMode(app, f.chatId)) {
    if (const auto kept = SecretDraftTexts::get(f.chatId)) {
      draft.text = kept->text;
      draft.mentions = kept->mentions;
    }
  }
  if (draft.isEmpty()) return;
  // The lookups let the draft's references be checked against what exists now. isFile() is also
  // false for a directory.
  const DraftLookups lookups{
      .fileExists = [](const QString& path) { return QFileInfo(path).isFile(); },
      .hasContact =
          [&app](const QString& id) {
            for (const PelorinContact& c : app.data().pelorinContacts) {
              if (c.id == id) return true;
            }
            return false;
          },
      .cachedMessage = [this](const QString& chatId, const QString& id) { return _store->findMessage(chatId, id); }};
  const RestoredDraftParts parts = restoreDraftParts(draft, f.chatId, lookups);
  appLog(LogLabel::app, QStringLiteral("[ChatDetail/draft]"),
         QStringLiteral("restored chatId=%1 length=%2 mentions=%3").arg(f.chatId).arg(draft.text.size()).arg(draft.mentions.size()));
  // The loss of the attachment is told after the next frame, once the screen is up; the rest of
  // the draft is restored all the same.
  if (parts.attachFileMissing) {
    QPointer<ChatComposer> self(this);
    _host.afterNextFrame([self] {
      if (self && self->_host.mounted()) {
        kit::showApplicationToast(self->_screen ? self->_screen.data() : self.data(),
                                  composerTextsOf(self).draftAttachUnavailable());
      }
    });
  }
  if (!draft.text.isEmpty()) {
    // Setting the text runs the change handlers synchronously. The flag makes onInputChanged()
    // stop before it schedules a save or sends a typing notice, so it must cover exactly this
    // call.
    _applyingDraft = true;
    if (MentionEditingController* holder = f._inputController) {
      // The controller takes the mentions along with the text; the plain input below can hold only
      // the characters.
      holder->setTextWithEntities(draft.text, draft.mentions);
    } else {
      _view->input()->setValue(TextEditValue::caretAt(draft.text, int(draft.text.size())));
    }
    _applyingDraft = false;
  }
  // The restored text is the one the next change compares with: a caret move is no typing.
  _lastInputText = _view->input()->toPlainText();
  if (f._composerUi) {
    f._composerUi->setInputLength(int(_lastInputText.size()));
    f._composerUi->setHasComposerSelection(false);
  }
  // Only parts that were restored are written, so a target already in the fields is not wiped by a
  // draft that lacks it. This has to come before targetsChanged(), which reads the fields.
  if (parts.attachFile) f._attachFile = parts.attachFile;
  if (parts.location) f._attachLocation = parts.location;
  if (parts.shareContact) f._shareContact = parts.shareContact;
  if (parts.replyTo) f._replyTo = parts.replyTo;
  if (parts.forward) f._forwardSource = parts.forward;
  targetsChanged();
  // Restored text was not typed, so the spell engine is asked to check it once here.
  if (!draft.text.isEmpty() && f._spellEngine) {
    fireAndForget(f._spellEngine->primeSpellCheck(), QStringLiteral("ChatDetail/primeSpellCheck"));
  }
}

// Combines the text from the input with the mentions from the controller and the targets from the
// fields. Changes that are only in _targets are therefore missing from a draft until they are
// pushed.
ChatDraft ChatComposer::buildCurrentDraft() const {
  const MentionEditingController* holder = fields()._inputController;
  return buildComposerDraft(_view->input()->toPlainText(), holder ? holder->draftMentions() : QList<ChatDraftMention>{},
                            fields());
}

void ChatComposer::flushDraft(bool inDispose) { _drafts->flush(inDispose); }

void ChatComposer::filesDropped(const QStringList& paths) {
  fireAndForget(_attachments->_onFilesDropped(paths), QStringLiteral("[ChatDetail/drop]"));
}

void ChatComposer::refreshPasteAvailable() {
  fireAndForget(_attachments->_refreshPasteAvailable(), QStringLiteral("[ChatDetail/paste]"));
}

void ChatComposer::endVoice() { _voice->endVoice(); }

// The send's size check: the services' when given, else over AppController.
QCoro::Task<bool> ChatComposer::fileFitsLimit(QPointer<ChatComposer> self, QString path) {
  // Without a composer the answer is false, so the file counts as not fitting.
  if (!self) co_return false;
  if (self->_services.attach.ensureFileFitsLimit) {
    QCoro::Task<bool> checking = self->_services.attach.ensureFileFitsLimit(self, path);
    // self and path are parameters by value, so the coroutine keeps its own copies while it waits;
    // afterwards only the local result is read.
    const bool fits = co_await std::move(checking);
    co_return fits;
  }
  QCoro::Task<bool> checking = ensureFileFitsLimit(self, self->_host.app(), path);
  const bool fits = co_await std::move(checking);
  co_return fits;
}

// Called on each chatChanged(), because the engine may not be there yet when the composer is
// built. A missing or already watched engine returns at once, so the signal is not connected
// twice.
void ChatComposer::watchSpellEngine() {
  SpellComposerEngine* engine = fields()._spellEngine;
  if (!engine || engine == _spellEngine) return;
  _spellEngine = engine;
  connect(engine, &SpellComposerEngine::changed, this, &ChatComposer::onSpellChanged);
  // The overlay is tied to the engine it was created with, so a new engine needs a new one.
  // Deleting null on the first run does nothing.
  delete _spellOverlay;
  SpellKitL10n texts{composerTextsOf(this).spellAddToDictionary(), QStringLiteral("Esc"),
                     [this](const QString& word) { return composerTextsOf(this).spellRevertAutocorrect(word); }};
  _spellOverlay = new ComposerSpellOverlay(_view->input(), _screen ? _screen.data() : this, engine, std::move(texts), this);
  hookCaretStrip();
  // The engine may have found words before it was connected; this draws them without waiting for
  // its next signal.
  onSpellChanged();
}

void ChatComposer::onSpellChanged() {
  if (!_spellEngine || !_host.mounted()) return;
  // Handed over even when empty, so that marks of corrected words are taken off the input.
  QList<std::pair<int, int>> ranges;
  for (const SpellSpan& span : _spellEngine->spans()) ranges.append({span.start, span.end});
  _view->input()->setMisspelled(ranges);
  if (_spellOverlay) _spellOverlay->refresh();
  _suggestions->_refreshEmojiTrigger();
}

void ChatComposer::chatChanged(const ComposerChatFacts& facts) {
  watchSpellEngine();
  // Stored before refreshView(), because the banner takes the chat's title and secret mode state
  // from _chat.
  _chat = facts;
  pullTargets();
  refreshView();
}

// ---- hold hint -----------------------------------------------------------------------------------

void ChatComposer::setHoldHint(std::optional<QString> text, std::chrono::milliseconds duration, kit::Icon icon) {
  // Stops the timer of the previous hint, which would otherwise hide the new one too early.
  _hintTimer.cancel();
  if (!text) {
    if (_hint->hint()) _hint->setHint(std::nullopt, icon);
    return;
  }
  _hint->setHint(text, icon);
  // The composer may have moved since the last hint, so the place is worked out again for each
  // one.
  placeHint();
  QPointer<ChatComposer> self(this);
  _hintTimer.start(duration, [self, icon] {
    if (self && self->_host.mounted()) self->_hint->setHint(std::nullopt, icon);
  });
}

void ChatComposer::showInlinePill(const QString& text, kit::Icon icon, std::chrono::milliseconds duration) {
  setHoldHint(text, duration, icon);
}

void ChatComposer::placeHint() {
  QWidget* host = _hint->parentWidget();
  // The pill's rectangle is in the view's coordinates and the hint's are those of its parent. A
  // pill at (10, 5) in a view that sits at (0, 600) in the screen becomes (10, 605). mapTo needs
  // that parent to be an ancestor of the view.
  const QRect pill = _view->pillRect().translated(_view->mapTo(host, QPoint(0, 0)));
  _hint->placeAbove(pill);
  if (_spellOverlay) _spellOverlay->refresh();
}

void ChatComposer::resizeEvent(QResizeEvent* e) {
  ChatComposerArea::resizeEvent(e);
  placeHint();
  logComposerGeometry();
}

// The hint can be a child of the screen, so it does not move along with the composer and has to be
// placed again.
void ChatComposer::moveEvent(QMoveEvent* e) {
  ChatComposerArea::moveEvent(e);
  placeHint();
}

// ---- keys ------------------------------------------------------------------------------------------

ComposerKeyFacts ChatComposer::keyFacts() const {
  const ChatScreenFields& f = fields();
  auto* screen = qobject_cast<ChatDetailScreen*>(_screen.data());
  ComposerKeyFacts k;
  k.mounted = _host.mounted();
  // With a host that is not a ChatDetailScreen there is no route to ask, and the composer counts
  // as topmost.
  k.routeTopmost = screen ? screen->_chatRouteIsTopmost() : true;
  ComposerInput* input = _view->input();
  k.inputHasFocus = input->hasFocus();
  k.inputCanFocus = input->isVisible() && input->isEnabled();
  // True only for some other text field, so that typing there is not taken away for the composer.
  k.focusInOtherEditable = !k.inputHasFocus && kit::focusedInEditableText();
  k.searchMode = f._searchMode;
  k.selectionActive = !f._selectedIds.isEmpty();
  k.inputLength = int(input->toPlainText().size());
  k.chatFound = _chat.chat.has_value();
  k.chatOneToOne = _chat.oneToOne;
  // Read from the app's data instead of _chat, so it is right even before the next chatChanged().
  k.chatInSecretMode = _host.app().data().hvEncryptedChatIds.contains(f.chatId);
  k.mentionTriggerSet = _suggestions->_mentionTrigger.has_value();
  // A trigger without matches shows no strip, so the keys that move through suggestions must not
  // be caught then.
  k.emojiSuggestionsShown = _suggestions->_emojiTrigger && !_suggestions->_emojiSuggestions.isEmpty();
  return k;
}

// Connects the key table's decisions to the methods that carry them out. The hooks for search,
// selection, paging and secret mode are set only when the host is a ChatDetailScreen and stay
// empty otherwise.
ComposerKeyHooks ChatComposer::keyHooks() {
  ComposerKeyHooks h;
  auto* screen = qobject_cast<ChatDetailScreen*>(_screen.data());
  h.redirectTypingToComposer = [this](const QString& text) { redirectTyping(text); };
  h.handlePasteFromClipboard = [this] {
    fireAndForget(runImagePaste(_attachments->_handlePasteFromClipboard()), QStringLiteral("[ChatDetail/paste]"));
  };
  h.handleGlobalPaste = [this] { fireAndForget(_attachments->_handleGlobalPaste(), QStringLiteral("[ChatDetail/paste]")); };
  h.insertNewline = [this] { insertNewline(); };
  h.sendMessage = [this] { send(); };
  h.editLastOwnMessage = [this] { return editLastOwnMessage(); };
  h.dismissComposerOverlayState = [this] { return dismissComposerOverlayState(); };
  h.commitSelectedMention = [this] { _suggestions->_commitSelectedMention(); };
  h.commitSelectedEmojiSuggestion = [this] { _suggestions->_commitSelectedEmojiSuggestion(); };
  h.moveMentionSelection = [this](int delta) { _suggestions->_moveMentionSelection(delta); };
  h.moveEmojiSuggestSelection = [this](int delta) { _suggestions->_moveEmojiSuggestSelection(delta); };
  h.insertMentionTriggerAtCaret = [this] { _suggestions->_insertMentionTriggerAtCaret(); };
  h.insertEmojiTriggerAtCaret = [this] { _suggestions->_insertEmojiTriggerAtCaret(); };
  h.spellHandleKey = [this](const kit::KeyPress& key) {
    // Key releases are not passed on, since the engine is given every event as a press. Repeats
    // keep their mark through the last argument of the event.
    if (!_spellEngine || key.kind == kit::KeyPress::Kind::up) return false;
    const QKeyEvent event(QEvent::KeyPress, key.logicalKey, key.modifiers, key.text,
                          key.kind == kit::KeyPress::Kind::repeat);
    return _spellEngine->handleComposerKey(event);
  };
  if (screen) {
    QPointer<ChatDetailScreen> s(screen);
    h.promptSearch = [s] {
      if (s) s->search().enter();
    };
    h.exitSearchMode = [s] {
      if (s) s->search().exit();
    };
    h.exitSelectionMode = [s] {
      if (s) s->selection().clear();
    };
    h.exitHvMode = [s] {
      if (s) s->secretMode()._exitHvMode(false);
    };
    h.onHvLockTap = [s](bool on) {
      if (s) fireAndForget(s->secretMode()._onHvLockTap(on), QStringLiteral("ChatDetail/HV lock"));
    };
    h.pullToRefreshAfter = [s] {
      if (s) fireAndForget(s->paging()._pullToRefreshAfter(), QStringLiteral("ChatDetail/pullToRefreshAfter"));
    };
    // False when the screen is gone or had nothing to clear, which tells the table that the key
    // was not used up.
    h.clearBubbleTextSelection = [s] { return s && s->acting().handleEsc(); };
  }
  return h;
}

// Puts a key typed elsewhere into the input and gives it the focus, so that the next keys arrive
// there directly. With "hello" and the caret at 2, typing "X" gives "heXllo" and the caret at 3.
// Without a valid selection the text goes to the end.
void ChatComposer::redirectTyping(const QString& text) {
  ComposerInput* input = _view->input();
  const TextEditValue v = input->value();
  TextEditValue next;
  const int lo = std::min(v.selectionStart, v.selectionEnd);
  const int hi = std::max(v.selectionStart, v.selectionEnd);
  if (v.selectionValid()) {
    next.text = v.text.left(lo) + text + v.text.mid(hi);
    next.selectionStart = v.collapsed() ? lo + int(text.size()) : lo;
    next.selectionEnd = lo + int(text.size());
  } else {
    next = TextEditValue::caretAt(v.text + text, int(v.text.size() + text.size()));
  }
  input->setValue(next);
  input->setFocus(Qt::OtherFocusReason);
}

void ChatComposer::insertNewline() {
  ComposerInput* input = _view->input();
  TextEditValue v = input->value();
  const int size = int(v.text.size());
  // A negative end means no caret, and the line break goes to the end. With "abcd" and 1 to 3
  // selected the result is "a", a line break and "d", with the caret at 2. The clamps keep both
  // ends inside the text and hi from falling below lo.
  int lo = v.selectionStart < 0 ? size : std::min(v.selectionStart, v.selectionEnd);
  int hi = v.selectionEnd < 0 ? size : std::max(v.selectionStart, v.selectionEnd);
  lo = std::clamp(lo, 0, size);
  hi = std::clamp(hi, lo, size);
  input->setValue(TextEditValue::caretAt(v.text.left(lo) + u'\n' + v.text.mid(hi), lo + 1));
}

// False means that there was no message to edit or no screen to do it, so the key can keep its
// usual meaning.
bool ChatComposer::editLastOwnMessage() {
  pullTargets();
  const ChatScreenFields& f = fields();
  const int length = int(_view->input()->toPlainText().size());
  const auto m = messageToEditByUp(_targets, length, _chat.readOnly, _host.app().chatMessagesInTimeline(f.chatId), {});
  auto* screen = qobject_cast<ChatDetailScreen*>(_screen.data());
  if (!m || !screen) return false;
  // The message menu's edit: its text in the input, the edit banner above it.
  screen->acting().actions()._startEditMessage(*m);
  // Starting the edit works on the screen's side, so the fields are pulled again to show it in the
  // composer.
  targetsChanged();
  return true;
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _screen && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (_keys->onChatScreenKey(kit::KeyPress::from(*key))) {
      key->accept();
      return true;
    }
    // An unused key goes on to the screen's own handling.
    return false;
  }
  return tapOutside(watched, event);
}

// Only watches: every path returns false, so the press still reaches the widget it was meant for.
bool ChatComposer::tapOutside(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The filter sees every event of the application, so all other types are turned away first.
  if (type != QEvent::MouseButtonPress && type != QEvent::TouchBegin && type != QEvent::TouchUpdate &&
      type != QEvent::TouchEnd && type != QEvent::TouchCancel) {
    return false;
  }
  // Window objects receive pointer events as well; only widgets can be compared with the
  // composer's children, and the cast below relies on it.
  if (!watched->isWidgetType()) return false;
  auto* target = static_cast<QWidget*>(watched);
  // Any pointer-down in the screen hides a shown hint.
  if ((type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) && _hint->hint() && _screen &&
      (target == _screen || _screen->isAncestorOf(target))) {
    setHoldHint(std::nullopt);
  }
  // The row, its buttons and what sits above the input belong to the input's tap group.
  const bool inside = target == this || isAncestorOf(target) || (_spellOverlay && _spellOverlay->contains(target)) ||
                      (_tools && _tools->contains(target));
  if (type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Mouse events that were made from a touch are left out, because the touch branch handles that
    // finger already. The tracker is asked last, so it learns only of presses that could take the
    // focus away.
    if (!inside && _view->input()->hasFocus() && mouse->source() == Qt::MouseEventNotSynthesized &&
        _tapOutside.down(TapOutsideTracker::Device::mouse, 0, mouse->globalPosition())) {
      _view->input()->clearFocus();
    }
    return false;
  }
  auto* touch = static_cast<QTouchEvent*>(event);
  if (touch->points().isEmpty()) return false;
  // Only the first finger is followed; a touch event without points has already been left above.
  const QEventPoint& p = touch->points().first();
  switch (type) {
    case QEvent::TouchBegin:
      // Unlike the mouse, a touch does not drop the focus on the way down. The tracker follows its
      // moves, and the focus goes only if up() still takes it for a tap.
      if (!inside && _view->input()->hasFocus()) _tapOutside.down(TapOutsideTracker::Device::touch, p.id(), p.globalPosition());
      break;
    case QEvent::TouchUpdate:
      _tapOutside.move(p.id(), p.globalPosition());
      break;
    case QEvent::TouchEnd:
      if (_tapOutside.up(p.id())) _view->input()->clearFocus();
      break;
    default:
      _tapOutside.cancel(p.id());
  }
  return false;
}

// ---- sending ------------------------------------------------------------------------------------------

void ChatComposer::send() {
  // A second click or key press during a send does nothing.
  if (_targets.sending) return;
  pullTargets();
  fireAndForget(_sender->sendMessage(), QStringLiteral("ChatDetail/send"));
}

// Builds the callbacks the sender uses while its coroutine runs. A send can outlast the composer,
// so the hooks that need the composer check the QPointer each time.
ComposerSendHooks ChatComposer::sendHooks() {
  ComposerSendHooks h;
  QPointer<ChatComposer> self(this);
  h.apiText = [self] {
    if (!self) return QString();
    MentionEditingController* holder = self->fields()._inputController;
    // The controller writes its mentions in the form the API takes; without one the plain text is
    // sent.
    return holder ? holder->toApiText() : self->_view->input()->toPlainText();
  };
  // The sender has changed _targets, so they are pushed to the fields. Pulling here, as
  // ChatComposer::targetsChanged() does, would overwrite its changes.
  h.targetsChanged = [self] {
    if (!self) return;
    self->pushTargets();
    self->refreshView();
  };
  h.showMessageTooLong = [self] {
    if (!self) return;
    const AppLocalizations& l10n = composerTextsOf(self);
    fireAndForget(kit::showApiErrorBottomSheet(self, {.message = l10n.messageTooLongBody(kComposerTextLimit),
                                                      .title = l10n.messageTooLongTitle()}),
                  QStringLiteral("ChatDetail/tooLong"));
  };
  h.showError = [self](const QString& error) {
    // Logged before the check, so the failure leaves a trace even when no composer is left to show
    // it.
    qInfo().noquote() << "[ChatDetail] send failed:" << error;
    if (self) fireAndForget(kit::showApiErrorBottomSheet(self, {.message = error}), QStringLiteral("ChatDetail/sendError"));
  };
  h.showLoadingOverlay = [self] {
    if (self) kit::LoadingOverlay::show(self);
  };
  // Needs no composer, so the overlay is also taken down when the composer was deleted during the
  // send.
  h.hideLoadingOverlay = [] { kit::LoadingOverlay::hide(); };
  h.presentForwardResult = [self](int failed, const QStringList& sent) {
    if (!self) return;
    presentForwardResult(self, failed, self->_host.app().data(), sent,
                         [self](const QString& text, ForwardResultIcon icon, std::chrono::milliseconds duration) {
                           if (self) self->showInlinePill(text, icon == ForwardResultIcon::error ? kit::Icon::infoOutline : kit::Icon::check, duration);
                         });
  };
  h.clearComposerText = [self] {
    if (self) self->clearText();
  };
  h.onOwnMessageAddedToCurrentChat = [self] {
    if (self) self->_host.ownMessageAdded();
  };
  h.focusInput = [self] {
    if (self) self->focusInput();
  };
  h.cancelDraftSaveTimer = [self] {
    if (!self) return;
    // A save still waiting would otherwise run after the send. The text kept in memory for secret
    // chats is removed too, or applyPendingDraft() could bring the sent message back.
    self->_drafts->cancel();
    SecretDraftTexts::remove(self->fields().chatId);
  };
  // The lambda is not a coroutine itself; it passes self and the path by value to one that keeps
  // its own copies, so nothing hangs on the lambda's lifetime.
  h.ensureFileFitsLimit = [self](QString path) -> QCoro::Task<bool> { return fileFitsLimit(self, std::move(path)); };
  // Secret mode: the screen's address, mark and encryption.
  if (auto* screen = qobject_cast<ChatDetailScreen*>(_screen.data())) {
    // These hooks follow the screen instead of the composer. When it is gone they give an empty
    // address, false or no text.
    QPointer<ChatDetailScreen> s(screen);
    h.hvActiveEncryptAddress = [s] { return s ? s->secretMode()._hvActiveEncryptAddress() : QString(); };
    h.hvSecretModeMarked = [s] { return s && s->secretMode().secretModeMarked(); };
    h.hvEncryptOutgoing = [s](QString text, QString address) -> QCoro::Task<std::optional<QString>> {
      // Calls a small coroutine on the spot, because the hook has to return a task even when it
      // has no screen to encrypt with.
      if (!s) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
      return s->secretMode()._hvEncryptOutgoing(std::move(text), std::move(address));
    };
    h.showSecretModeNotice = [s](SecretSendRefusal why) {
      if (!s) return;
      const AppLocalizations& t = composerTextsOf(s);
      s->secretMode().showNotice(why == SecretSendRefusal::noPartnerAddress ? t.hvLockTellPartnerMessage()
                                                                            : t.messageSendFailed());
    };
  }
  return h;
}

}  // namespace app::composer
