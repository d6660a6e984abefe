/*
 * Rewrites the result of a single typed character. Both formatters get the caret from
 * insertionCaret(), return the new value untouched when it does not fit, and never change the
 * text's length, so the caret stays valid.
 */
#include "ui/chat_detail_screen/composer/composer_formatters.h"

namespace app::composer {

namespace {

// The caret of a one-character insertion, or -1.
int insertionCaret(const TextEditValue& oldValue, const TextEditValue& newValue) {
  if (newValue.text.size() != oldValue.text.size() + 1) return -1;
  if (!newValue.collapsed()) return -1;
  return newValue.selectionEnd;
}

}  // namespace

TextEditValue doubleSpacePeriod(const TextEditValue& oldValue, const TextEditValue& newValue) {
  const int e = insertionCaret(oldValue, newValue);
  const QString& t = newValue.text;
  // Needs a character and two spaces before the caret; the -1 for other edits also ends here. "ok
  // " with the caret at 4 becomes "ok. ".
  if (e < 3 || e > t.size()) return newValue;
  if (t[e - 1] != u' ' || t[e - 2] != u' ') return newValue;
  if (!t[e - 3].isLetterOrNumber()) return newValue;
  TextEditValue out = newValue;
  out.text.replace(e - 2, 2, QStringLiteral(". "));
  return out;
}

bool isSentenceStart(const QString& text, int index) {
  int i = index;
  while (i >= 0 && text[i] == u' ') --i;
  if (i < 0) return true;
  const QChar c = text[i];
  return c == u'.' || c == u'!' || c == u'?' || c == u'\n';
}

TextEditValue sentenceCase(const TextEditValue& oldValue, const TextEditValue& newValue) {
  const int e = insertionCaret(oldValue, newValue);
  const QString& t = newValue.text;
  if (e - 1 < 0 || e - 1 >= t.size()) return newValue;
  const QChar c = t[e - 1];
  if (c.category() != QChar::Letter_Lowercase) return newValue;
  // For "Hi. a" the caret is 5, so the search starts at index 3, skips the space and finds the
  // full stop: the result is "Hi. A".
  if (!isSentenceStart(t, e - 2)) return newValue;
  const QString upper = QString(c).toUpper();
  // Some letters grow in upper case, such as "ß" to "SS"; they stay as typed.
  if (upper.size() != 1 || upper[0] == c) return newValue;
  TextEditValue out = newValue;
  out.text[e - 1] = upper[0];
  return out;
}

TextEditValue applyComposerFormatters(const ComposerFormatterSettings& settings, const TextEditValue& oldValue,
                                      TextEditValue newValue) {
  if (settings.doubleSpacePeriod) newValue = doubleSpacePeriod(oldValue, newValue);
  // Still compared with the original old value, which works because the first formatter keeps
  // length and caret.
  if (settings.autoCapitalize) newValue = sentenceCase(oldValue, newValue);
  return newValue;
}

}  // namespace app::composer
