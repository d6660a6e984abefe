#pragma once
// The composer's two suggestion aids and their state: the mention trigger
// ("@" and a query before the caret, only in multi-user chats) with its
// selected row, and the emoji trigger (":" and a query, or a bare word in the
// "always" mode) with its suggestions and selected cell. After every change
// of the input the three refreshes run in order (mention trigger, emoji
// trigger, a closed ":code:" turned into its emoji). The commits and the
// trigger chords edit the composer's text holder; the views read the state
// and redraw on changed().

#include <QObject>
#include <functional>
#include <optional>

#include "app_spell_kit/spell_check_service.h"
#include "data/emoji/emoji_dataset.h"
#include "ui/chat/composer_triggers.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/composer/suggestions/mention_candidates.h"

namespace app::composer {

// What the program's composers share (none: the standard layout converter,
// the application's emoji dataset and recent list).
struct ComposerSuggestionServices {
  LayoutConversion convertLayout;
  const EmojiDataset* emoji = nullptr;
  std::function<void(const QString& emoji)> pushRecentEmoji;
};

struct SuggestionPorts {
  std::function<std::optional<Chat>()> currentChat;
  std::function<const AppData&()> data;
  // The members earlier look-ups resolved (the process-wide cache when none).
  std::function<const QHash<QString, ResolvedMember>&()> resolvedMembers;
  LayoutConversion convert;
  const EmojiDataset* emoji = nullptr;
  std::function<QString()> locale;
  // The spell engine's misspelled ranges (none without an engine).
  std::function<SpellSpans()> spellSpans;
  // RecentEmojisService.push.
  std::function<void(const QString& emoji)> pushRecent;
  std::function<bool()> mounted;
  // A name the user-info look-up already found for the id, if any.
  std::function<std::optional<QString>(const QString& userId)> lookedUpName;
};

class ComposerSuggestions : public QObject {
  Q_OBJECT
 public:
  ComposerSuggestions(MentionEditingController* holder, SuggestionPorts ports, QObject* parent = nullptr);

  // After every change of the input's text or selection.
  void refreshAfterChange();
  void _refreshMentionTrigger();
  void _refreshEmojiTrigger();
  void _tryAutoCommitClosedEmoji();
  // The input lost the focus: both triggers go.
  void clearTriggers();

  std::optional<MentionTrigger> _detectMentionTrigger() const;
  QList<MentionCandidate> _collectMentionCandidates(const QString& query) const;
  void _commitMention(const QString& userId);
  void _commitSelectedMention();
  void _moveMentionSelection(int delta);
  void _insertMentionTriggerAtCaret();

  void _commitEmojiSuggestion(const QString& emoji);
  void _commitSelectedEmojiSuggestion();
  void _moveEmojiSuggestSelection(int delta);
  void _insertEmojiTriggerAtCaret();
  // A tapped strip cell: selected first, then committed.
  void pickEmojiSuggestion(int index);

  std::optional<MentionTrigger> _mentionTrigger;
  int _mentionIndex = 0;
  std::optional<EmojiTrigger> _emojiTrigger;
  QList<const EmojiData*> _emojiSuggestions;
  int _emojiSuggestIndex = 0;

 signals:
  // A trigger, its suggestions or a selection changed: the views rebuild.
  void changed();
  // The mention selection moved to this row (the picker scrolls to it).
  void mentionSelectionMoved(int row);

 private:
  TextEditValue value() const;
  void rebuild();
  QString emojiSuggestMode() const;

  QPointer<MentionEditingController> _holder;
  SuggestionPorts _ports;
};

}  // namespace app::composer
