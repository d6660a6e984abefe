/*
 * Keeps the mention ranges in step with the text while it is edited. Edits go through setValue,
 * which lets expandedDeletion widen a deletion, stores the value and then has adjustForChange move
 * or drop ranges. What was edited is not reported; both helpers work it out by comparing the old
 * and new text from each end. replaceMentionTrigger, setTextWithEntities and clear already know
 * their ranges and go through store instead. The remaining methods derive wire text, drafts and
 * styled runs from the stored value and ranges.
 */
#include "ui/chat/mention_editing_controller.h"

#include <QHashFunctions>
#include <algorithm>

namespace app {

namespace {

int commonPrefixLen(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  qsizetype i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return int(i);
}

// Never overlaps the prefix in the shorter text.
int commonSuffixLen(QStringView a, QStringView b, int prefix) {
  // Going from "aa" to "a" the prefix is 1, so the bound is 0 and the suffix 0. Without the bound
  // the one remaining letter would be counted twice.
  const qsizetype bound = std::min(a.size(), b.size()) - prefix;
  if (bound < 1) return 0;
  qsizetype s = 0;
  while (s < bound && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
  return int(s);
}

// The range of the entity reads "@" + its display name in the text.
bool readsAsMention(QStringView text, const MentionEntity& e) {
  // These checks must come before the indexing below. A name of three letters needs a length of 4,
  // as the "@" counts too.
  if (e.start < 0 || e.end() > text.size() || e.length != e.displayName.size() + 1) return false;
  return text[e.start] == u'@' && text.mid(e.start + 1, e.length - 1) == e.displayName;
}

QString atName(const QString& name) { return QLatin1Char('@') + name; }

}  // namespace

// Hashes the same four fields that equality compares, so equal entities get equal hashes.
size_t qHash(const MentionEntity& e, size_t seed) { return qHashMulti(seed, e.start, e.length, e.userId, e.displayName); }

// A change of the selection alone is stored and announced too, but leaves the ranges as they are.
// A value equal to the current one does nothing.
void MentionEditingController::setValue(const TextEditValue& next) {
  const TextEditValue chosen =
      !_entities.isEmpty() && next.text.size() < _value.text.size() ? expandedDeletion(next) : next;
  if (chosen == _value) return;
  const QString oldText = _value.text;
  _value = chosen;
  // Runs after the assignment because adjustForChange reads _value as the new text, and before the
  // signal so that listeners find text and ranges in agreement.
  if (oldText != _value.text) adjustForChange(oldText);
  emit changed();
}

void MentionEditingController::setValue(const QString& text, int selectionBase, int selectionExtent) {
  const int n = int(text.size());
  setValue(TextEditValue{text, std::clamp(selectionBase, 0, n), std::clamp(selectionExtent, 0, n)});
}

void MentionEditingController::replaceText(int start, int end, const QString& replacement) {
  const int n = int(_value.text.size());
  start = std::clamp(start, 0, n);
  // An end before the start is raised to it, which turns a reversed range into an insertion at the
  // start.
  end = std::clamp(end, start, n);
  QString next = _value.text;
  next.replace(start, end - start, replacement);
  setValue(TextEditValue::caretAt(std::move(next), start + int(replacement.size())));
}

// A pure deletion that cuts into mentions takes those mentions whole.
TextEditValue MentionEditingController::expandedDeletion(const TextEditValue& next) const {
  // Example: "hi @Ann ok" has a mention at [3, 7), and deleting the last "n" gives "hi @An ok".
  // The prefix is 6, the suffix 3 and the deleted range [6, 7). It overlaps the mention, so [3, 7)
  // is removed, leaving "hi " + " ok" with the caret at 3.
  const QString& old = _value.text;
  const int prefix = commonPrefixLen(old, next.text);
  const int suffix = commonSuffixLen(old, next.text, prefix);
  if (int(next.text.size()) - prefix != suffix) return next;  // a replacement or an insertion
  const int end = int(old.size()) - suffix;
  if (end <= prefix) return next;
  int from = prefix;
  int to = end;
  bool touched = false;
  for (const MentionEntity& e : _entities) {
    // Ranges are half-open: a deletion that only borders on a mention does not touch it.
    if (e.start < end && e.end() > prefix) {
      touched = true;
      from = std::min(from, e.start);
      to = std::max(to, e.end());
    }
  }
  // When the deletion already covers its mentions exactly, the incoming value is kept together
  // with its own selection.
  if (!touched || (from == prefix && to == end)) return next;
  QString widened = old;
  widened.remove(from, to - from);
  return TextEditValue::caretAt(std::move(widened), from);
}

void MentionEditingController::adjustForChange(const QString& oldText) {
  if (_entities.isEmpty()) return;
  const QString& now = _value.text;
  // Example: typing "x" before "@Ann" gives prefix 0, suffix 4, changedEnd 0 and shift 1, so the
  // mention moves from 0 to 1.
  const int prefix = commonPrefixLen(oldText, now);
  const int suffix = commonSuffixLen(oldText, now, prefix);
  const int changedEnd = int(oldText.size()) - suffix;
  const int shift = int(now.size()) - int(oldText.size());
  QList<MentionEntity> kept;
  kept.reserve(_entities.size());
  bool same = true;
  for (const MentionEntity& e : _entities) {
    MentionEntity moved = e;
    // A range that ends within the common prefix stays put, one that starts at or after changedEnd
    // moves by the shift, and one in between was edited and is dropped.
    if (e.end() > prefix) {
      if (e.start < changedEnd) {
        same = false;
        continue;
      }
      moved.start += shift;
    }
    // Repeated characters can make the compared position of an edit differ from the real one, so
    // each range is checked against the new text before it is kept.
    if (!readsAsMention(now, moved)) {
      same = false;
      continue;
    }
    if (moved.start != e.start) same = false;
    kept.append(std::move(moved));
  }
  if (!same) _entities = std::move(kept);
}

void MentionEditingController::store(const TextEditValue& value, QList<MentionEntity> entities) {
  if (value == _value && entities == _entities) return;
  _value = value;
  _entities = std::move(entities);
  emit changed();
}

void MentionEditingController::replaceMentionTrigger(int start, int end, const QString& userId,
                                                     const QString& displayName) {
  const QString& text = _value.text;
  if (start < 0 || end > text.size() || start >= end) return;
  const QString inserted = atName(displayName) + QLatin1Char(' ');
  // Example: in "hi @an" the trigger is [3, 6). "@Ann " has 5 characters, so later mentions move
  // by 3 + 5 - 6 = 2 and the caret lands at 8.
  const int shift = start + int(inserted.size()) - end;
  QList<MentionEntity> next;
  next.reserve(_entities.size() + 1);
  // A mention that overlaps the replaced range matches neither branch and is left out.
  for (const MentionEntity& e : _entities) {
    if (e.end() <= start) {
      next.append(e);
    } else if (e.start >= end) {
      MentionEntity moved = e;
      moved.start += shift;
      next.append(moved);
    }
  }
  // The range ends before the trailing space, as a mention is only "@" and the name. The sort puts
  // the new entry in its place among the others.
  next.append(MentionEntity{start, int(displayName.size()) + 1, userId, displayName});
  std::stable_sort(next.begin(), next.end(), [](const MentionEntity& a, const MentionEntity& b) { return a.start < b.start; });
  const QString newText = text.left(start) + inserted + text.mid(end);
  store(TextEditValue::caretAt(newText, start + int(inserted.size())), std::move(next));
}

QString MentionEditingController::toApiText() const {
  if (_entities.isEmpty()) return _value.text;
  QList<MentionEntity> order = _entities;
  // Replaces from the last mention to the first: an id and a name can differ in length, and
  // working backwards leaves the offsets still to be used valid.
  std::stable_sort(order.begin(), order.end(), [](const MentionEntity& a, const MentionEntity& b) { return a.start > b.start; });
  QString out = _value.text;
  for (const MentionEntity& e : order) {
    if (e.start < 0 || e.end() > out.size()) continue;
    out.replace(e.start, e.length, atName(e.userId));
  }
  return out;
}

void MentionEditingController::setTextWithEntities(const QString& text, const QList<MentionEntity>& entities) {
  QList<MentionEntity> accepted;
  // Of two overlapping entries the one listed first wins. The accepted list keeps the given order,
  // which is why textRuns and toApiText sort copies of their own.
  for (const MentionEntity& e : entities) {
    if (!readsAsMention(text, e)) continue;
    // Ranges may not overlap: a repeated or nested entry would write its token
    // into another's (the wire text would be garbled).
    const bool overlaps = std::any_of(accepted.begin(), accepted.end(),
                                      [&](const MentionEntity& a) { return a.start < e.end() && e.start < a.end(); });
    if (!overlaps) accepted.append(e);
  }
  store(TextEditValue::caretAt(text, int(text.size())), std::move(accepted));
}

void MentionEditingController::setTextWithEntities(const QString& text, const QList<ChatDraftMention>& mentions) {
  QList<MentionEntity> entities;
  entities.reserve(mentions.size());
  for (const ChatDraftMention& m : mentions) entities.append({m.offset, m.length, m.userId, m.displayName});
  setTextWithEntities(text, entities);
}

QList<ChatDraftMention> MentionEditingController::draftMentions() const {
  QList<ChatDraftMention> out;
  out.reserve(_entities.size());
  for (const MentionEntity& e : _entities) out.append({e.start, e.length, e.userId, e.displayName});
  return out;
}

void MentionEditingController::clear() { store(TextEditValue{QString(), 0, 0}, {}); }

// The runs are ascending and cover the text without gaps: "hi @Ann ok" gives [0, 3) plain, [3, 7)
// mention and [7, 10) plain.
QList<MentionTextRun> MentionEditingController::textRuns() const {
  const int n = int(_value.text.size());
  if (n == 0) return {};
  if (_entities.isEmpty()) return {{0, n, false}};
  QList<MentionEntity> order = _entities;
  std::stable_sort(order.begin(), order.end(), [](const MentionEntity& a, const MentionEntity& b) { return a.start < b.start; });
  QList<MentionTextRun> runs;
  int cursor = 0;
  for (const MentionEntity& e : order) {
    // The cursor stays where it is, so the text of a skipped range falls into the next plain run.
    if (e.start < cursor || e.end() > n) continue;
    if (e.start > cursor) runs.append({cursor, e.start - cursor, false});
    runs.append({e.start, e.length, true});
    cursor = e.end();
  }
  if (cursor < n) runs.append({cursor, n - cursor, false});
  return runs;
}

kit::TextSpan MentionEditingController::buildTextSpan(const kit::SpanStyle& style) const {
  const QList<MentionTextRun> runs = textRuns();
  // Text without mentions needs no child spans. A single run that is a mention still goes on, to
  // get its colour.
  if (runs.size() <= 1 && (runs.isEmpty() || !runs.front().mention)) return kit::TextSpan::ofText(_value.text, style);
  kit::SpanStyle mention = style;
  mention.color = QColor::fromRgba(kMentionColor);
  kit::TextSpan root;
  for (const MentionTextRun& r : runs) {
    root.children.push_back(kit::TextSpan::ofText(_value.text.mid(r.start, r.length), r.mention ? mention : style));
  }
  return root;
}

std::pair<QList<MentionEntity>, QString> MentionEditingController::parseTextToMentionEntities(
    const UserNameResolver& resolveName, const QString& wireText) {
  if (wireText.isEmpty()) return {{}, QString()};
  QList<MentionEntity> entities;
  QString display;
  display.reserve(wireText.size());
  MentionParser::walk(
      wireText,
      [&](const MentionMatch& m) {
        // An empty resolver is allowed and leads to the user id, like a blank name.
        QString name = resolveName ? resolveName(m.userId).trimmed() : QString();
        if (name.isEmpty()) name = m.userId;
        // Must come before the append below: the current size of the display text is the offset of
        // the "@". After "hi " the name "Ann" gets start 3 and length 4.
        entities.append({int(display.size()), int(name.size()) + 1, m.userId, name});
        display += atName(name);
      },
      [&](const QString& piece) { display += piece; });
  return {entities, display};
}

}  // namespace app
