// The composer's part of the suggestion aids: the state over the screen's
// chat, application state, spell engine and user look-ups, and the mention
// picker and emoji strip joined on top of the input.

#include <QDebug>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "data/emoji/emoji_preferences.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/user_info_providers.h"
#include "ui/chat_detail_screen/attach/chat_voice.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/composer/composer_spell_inputs.h"
#include "ui/chat_detail_screen/composer/suggestions/suggestion_views.h"

namespace app::composer {

namespace {

// Reads what the provider already holds, without waiting. A state with no data and an answer
// without a user both give none; a missing name or avatar becomes an empty string.
std::optional<MentionUserInfo> knownUser(const UserInfoProviders& providers, const QString& id) {
  const AsyncValue<UserInfoAnswer> state = providers.externalIdState(id);
  const UserInfoAnswer* answer = state.dataOrNull();
  if (!answer || !*answer) return std::nullopt;
  return MentionUserInfo{(*answer)->name.value_or(QString()), (*answer)->avatar.value_or(QString())};
}

// The id is taken by value because the coroutine may still need it after the caller's string has
// gone.
QCoro::Task<std::optional<MentionUserInfo>> askUser(UserInfoProviders* providers, QString id) {
  QCoro::Task<UserInfoAnswer> asking = providers->userInfoByExternalIdProvider(id);
  const UserInfoAnswer answer = co_await std::move(asking);
  if (!answer) co_return std::nullopt;
  co_return MentionUserInfo{answer->name.value_or(QString()), answer->avatar.value_or(QString())};
}

QCoro::Task<> pushRecent(QString emoji) {
  QCoro::Task<> pushing = RecentEmojisService::instance().push(std::move(emoji));
  co_await std::move(pushing);
}

// Falls back to "en" when the look-up throws std::logic_error, so the emoji search still has a
// language to work with.
QString localeOf(const QWidget* w) {
  try {
    return AppLocalizations::of(w).localeName();
  } catch (const std::logic_error&) {
    return QStringLiteral("en");
  }
}

}  // namespace

// Builds the suggestion state, then its two views, then the signals between them.
// refreshSuggestionViews uses all three without a null test, so this has to run first.
void ChatComposer::buildSuggestions() {
  const ComposerSuggestionServices& services = _services.suggestions;
  // Lets the chat, locale, spelling and mounted closures answer none, "en", an empty value or
  // false once the composer is destroyed.
  QPointer<ChatComposer> self(this);
  SuggestionPorts ports;
  ports.currentChat = [self]() -> std::optional<Chat> {
    if (!self) return std::nullopt;
    return self->_chat.chat;
  };
  ports.data = [self]() -> const AppData& { return self->_host.app().data(); };
  ports.convert = services.convertLayout ? services.convertLayout : standardLayoutConversion();
  ports.emoji = services.emoji;
  ports.locale = [self] { return self ? localeOf(self) : QStringLiteral("en"); };
  ports.spellSpans = [self]() -> SpellSpans {
    if (!self || !self->_spellEngine) return {};
    return self->_spellEngine->spans();
  };
  // The commit that calls this doesn't wait for the recent list to be stored.
  ports.pushRecent = services.pushRecentEmoji ? services.pushRecentEmoji : [](const QString& emoji) {
    fireAndForget(pushRecent(emoji), QStringLiteral("[Composer] recent emoji"));
  };
  ports.mounted = [self] { return self && self->_host.mounted(); };
  // Captured as a plain pointer by the look-up closures, so they rely on the providers outliving
  // them.
  UserInfoProviders* providers = &_host.app().userInfo();
  // Gives only a name that is already known, since the commit that asks for it can't wait. An
  // empty name is passed on, and _commitMention then moves to its next fallback.
  ports.lookedUpName = [providers](const QString& id) -> std::optional<QString> {
    const std::optional<MentionUserInfo> known = knownUser(*providers, id);
    if (!known) return std::nullopt;
    return known->name;
  };
  _suggestions = new ComposerSuggestions(fields()._inputController, std::move(ports), this);

  MentionUserLookup lookup;
  lookup.known = [providers](const QString& id) { return knownUser(*providers, id); };
  lookup.lookUp = [providers](QString id) { return askUser(providers, std::move(id)); };
  _mentionPicker = new ComposerMentionPicker(std::move(lookup), this);
  _emojiStrip = new ComposerEmojiSuggestStrip(*_services.clock, this);
  // Both views start hidden; refreshSuggestionViews compares against that state to notice the
  // first time one has to appear.
  _mentionPicker->hide();
  _emojiStrip->hide();
  if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
    column->setSpacing(0);  // the picker and the strip sit right on the input
    // Inserted at 0 and 1, the picker comes first, the strip second, and what the column already
    // held moves down below them.
    column->insertWidget(0, _mentionPicker);
    column->insertWidget(1, _emojiStrip);
  }
  // This closes the circle: a picked row goes to the state, which changes the text, clears its
  // trigger and emits changed, and the refresh then hides the view.
  connect(_suggestions, &ComposerSuggestions::changed, this, &ChatComposer::refreshSuggestionViews);
  connect(_suggestions, &ComposerSuggestions::mentionSelectionMoved, _mentionPicker, &ComposerMentionPicker::scrollToRow);
  connect(_mentionPicker, &ComposerMentionPicker::picked, _suggestions, &ComposerSuggestions::_commitMention);
  connect(_emojiStrip, &ComposerEmojiSuggestStrip::cellTapped, _suggestions, &ComposerSuggestions::pickEmojiSuggestion);
}

// Runs on each changed signal and works out both views from the current state. Neither shows
// without focus or while a voice recording is under way.
void ChatComposer::refreshSuggestionViews() {
  const ComposerSuggestions& s = *_suggestions;
  const bool focused = _view->input()->hasFocus();
  const bool recording = _voice && _voice->_voicePhase != VoiceUiPhase::idle;
  QList<MentionCandidate> candidates;
  if (s._mentionTrigger && focused && !recording) candidates = s._collectMentionCandidates(s._mentionTrigger->query);
  const bool picker = !candidates.isEmpty();
  // The picker wins, so the two are not shown together. A mention trigger without candidates
  // leaves room for the strip.
  const bool strip = !picker && focused && !recording && s._emojiTrigger && !s._emojiSuggestions.isEmpty();
  // Equal values mean a mismatch: wanted and hidden, or unwanted and not hidden. isHidden is used
  // because isVisible is also false while a parent is hidden, which would report a change each
  // time.
  const bool changed = picker == _mentionPicker->isHidden() || strip == _emojiStrip->isHidden();
  // The list is moved away here, which is why the log line below takes its size from the picker.
  if (picker) _mentionPicker->setCandidates(std::move(candidates), s._mentionIndex);
  if (strip) _emojiStrip->setSuggestions(s._emojiSuggestions, s._emojiSuggestIndex);
  _mentionPicker->setVisible(picker);
  _emojiStrip->setVisible(strip);
  if (changed) {
    if (picker) qInfo().noquote() << "[Composer] mention picker:" << _mentionPicker->candidates().size() << "members";
    if (strip) qInfo().noquote() << "[Composer] emoji strip:" << _emojiStrip->suggestions().size() << "emoji";
    // A view appearing or going can change which strip the composer shows, so the whole view is
    // refreshed, not just the layout.
    refreshView();
    requestScreenLayout();
  } else if (picker || strip) {
    // With the same view still up, its rows may have changed in number and so in height; a new
    // layout is enough.
    requestScreenLayout();
  }
}

}  // namespace app::composer
