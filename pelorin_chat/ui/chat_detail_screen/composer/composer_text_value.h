#pragma once
// The composer's text with its selection, in UTF-16 code units, as the input
// and the formatters exchange it. A collapsed selection is the caret; -1 marks
// an invalid selection.

#include <QString>

namespace app::composer {

struct TextEditValue {
  QString text;
  int selectionStart = -1;
  int selectionEnd = -1;

  static TextEditValue caretAt(QString text, int offset) { return {std::move(text), offset, offset}; }
  bool collapsed() const { return selectionStart == selectionEnd; }
  bool selectionValid() const {
    return selectionStart >= 0 && selectionEnd >= 0 && selectionEnd <= text.size() && selectionStart <= text.size();
  }
  friend bool operator==(const TextEditValue&, const TextEditValue&) = default;
};

}  // namespace app::composer
