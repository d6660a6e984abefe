#pragma once
// The composer's formatting edits on its text controller: markers around the
// selection, quote and heading line blocks, a block between blank lines, a
// link through a small prompt, and re-typing a selection typed in the wrong
// keyboard layout (pressing again converts back). Each edit replaces the
// controller's whole value (text and selection) in one assignment.

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "keyboard_layout_converter/keyboard_layout_converter.h"
#include "ui/chat/mention_editing_controller.h"

class QWidget;

namespace app {

// Where the layout conversion meets the system: the converter (none: the
// standard one with its default layouts) and the input-language switch
// (none: a line on the debug console, as where the system has no switch).
struct LayoutConversionSeam {
  std::function<std::optional<KeyboardLayoutConversion>(const QString& text)> autoConvert;
  std::function<void(const KeyboardLayout& layout)> selectInputSource;
};

struct MessageFormatActions {
  static void wrapSelection(MentionEditingController& controller, const QString& opener, const QString& closer);
  static void prependQuote(MentionEditingController& controller);
  static void prependHeading(MentionEditingController& controller);
  static void insertBlock(MentionEditingController& controller, const QString& block);
  // Shows the link prompt; the edit is made on the value from before it opened.
  static QCoro::Task<> promptInsertLink(QWidget* context, QPointer<MentionEditingController> controller);
  // The conversion applied, or none (nothing to convert, or the converter found none).
  static std::optional<KeyboardLayoutConversion> convertSelectionLayout(MentionEditingController& controller,
                                                                         std::optional<TextSelection> selection = {});

  static void setLayoutConversionSeam(LayoutConversionSeam seam);
  // Forgets the last conversion (the memory lives as long as the process).
  static void resetLayoutMemory();
};

// The label and address as typed in the link prompt.
struct LinkInput {
  QString label;
  QString url;
};
// The link text for an input, or none when the trimmed address is empty.
std::optional<QString> markdownLinkFor(const LinkInput& input);

}  // namespace app
