#pragma once
// The composer's text holder: the text, the selection and the mention ranges
// in it. A mention shows as "@" + the user's display name; on sending,
// toApiText writes each as the wire token "@" + user id. Every edit passes the
// value setter, which widens a deletion that touches a mention to the whole
// mention, moves the ranges after an edit and drops a range that no longer
// reads "@" + its name. Offsets are UTF-16 code units.

#include <QList>
#include <QString>
#include <utility>

#include "app_ui_kit/rich_text/text_span.h"
#include "models/chat_draft.h"
#include "ui/chat/composer_text_controller.h"
#include "ui/chat_detail_screen/composer/composer_text_value.h"
#include "utils/mention_parser.h"

namespace app {

using composer::TextEditValue;

struct MentionEntity {
  int start = 0;
  int length = 0;  // of "@" + display name
  QString userId;
  QString displayName;
  int end() const { return start + length; }
  friend bool operator==(const MentionEntity&, const MentionEntity&) = default;
};
size_t qHash(const MentionEntity& e, size_t seed = 0);

// A run of the shown text: [start, start + length), drawn as a mention or plain.
struct MentionTextRun {
  int start = 0;
  int length = 0;
  bool mention = false;
  friend bool operator==(const MentionTextRun&, const MentionTextRun&) = default;
};

class MentionEditingController : public ComposerTextController {
  Q_OBJECT
 public:
  static constexpr QRgb kMentionColor = 0xFF326AFB;

  using ComposerTextController::ComposerTextController;

  // The value; its selectionStart is the base and selectionEnd the extent.
  const TextEditValue& value() const { return _value; }
  // Every edit of the text field comes here (the old value is the current one).
  void setValue(const TextEditValue& value);
  // The same with the selection given as two offsets, each clamped to the text.
  void setValue(const QString& text, int selectionBase, int selectionExtent);

  const QString& text() const override { return _value.text; }
  TextSelection selection() const override { return {_value.selectionStart, _value.selectionEnd}; }
  void replaceText(int start, int end, const QString& replacement) override;
  // The ordered selection, for callers that do not care which end moves.
  int selectionStart() const { return selection().start(); }
  int selectionEnd() const { return selection().end(); }

  // Replaces the typed "@" and query [start, end) by "@" + name + " " and records the mention.
  void replaceMentionTrigger(int start, int end, const QString& userId, const QString& displayName);
  // The text with every mention written as "@" + user id.
  QString toApiText() const;
  // The text with the entities that are valid in it, the caret at its end.
  void setTextWithEntities(const QString& text, const QList<MentionEntity>& entities);
  void setTextWithEntities(const QString& text, const QList<ChatDraftMention>& mentions);
  // A copy of the list, in order.
  QList<MentionEntity> entities() const { return _entities; }
  QList<ChatDraftMention> draftMentions() const;
  void clear();

  // The shown text's runs: plain, and mentions to draw in the mention colour.
  QList<MentionTextRun> textRuns() const;
  // The styled text for the field: plain runs in the style, mentions in it with the mention colour.
  kit::TextSpan buildTextSpan(const kit::SpanStyle& style) const;

  // A wire text as display text and entities: each token becomes "@" + the
  // resolver's trimmed name (the user id when that is blank).
  static std::pair<QList<MentionEntity>, QString> parseTextToMentionEntities(const UserNameResolver& resolveName,
                                                                              const QString& wireText);

 private:
  TextEditValue expandedDeletion(const TextEditValue& next) const;
  void adjustForChange(const QString& oldText);
  // Stores the value and tells the listeners once when anything changed.
  void store(const TextEditValue& value, QList<MentionEntity> entities);

  TextEditValue _value{QString(), 0, 0};
  QList<MentionEntity> _entities;
};

}  // namespace app
