#pragma once
// What services over the composer's text (the spell checker) use of its
// controller: the text, the selection, a replacement that is one edit, and a
// change signal. The composer's MentionEditingController implements it.

#include <QObject>
#include <QString>
#include <algorithm>

namespace app {

// The anchor (base) and the moving end (extent), in UTF-16 code units; -1 marks none.
struct TextSelection {
  int base = -1;
  int extent = -1;
  int start() const { return std::min(base, extent); }
  int end() const { return std::max(base, extent); }
  bool valid() const { return base >= 0 && extent >= 0; }
  bool collapsed() const { return base == extent; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

class ComposerTextController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual const QString& text() const = 0;
  virtual TextSelection selection() const = 0;
  // Replaces [start, end) by the replacement as one edit, the caret after it.
  virtual void replaceText(int start, int end, const QString& replacement) = 0;

 signals:
  // The text or the selection changed.
  void changed();
};

}  // namespace app
