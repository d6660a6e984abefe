#pragma once
// The composer's text tools: the formatting shortcuts (Ctrl or Cmd, exactly
// the listed keys), the strip above the input (the formatting chips while
// text is selected, "Edit table" while the caret stands in a pipe table, the
// paste toolbar over an empty focused input when the clipboard holds
// something; none while a mention picker or an emoji strip shows), the
// input's context menu (none over a selection; the platform's items with the
// markdown paste and "Paste image" over a caret; the platform's own menu
// once on request), copy and cut, and editing the table at the caret in the
// table editor. The chips never take the focus.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "app_ui_kit/keyboard.h"
#include "ui/chat/composer_text_controller.h"

class QMenu;

namespace app {
class MentionEditingController;
struct ChatScreenFields;
}  // namespace app

namespace app::composer {

class ComposerInput;
class ChatAttachments;

enum class FormatIntent { bold, italic, underline, strike, code, link, quote, pastePlain };

// The intent of a key press: exactly Ctrl or exactly Meta (Cmd), with Shift
// for strike-through, quote and plain paste; any other modifier held, none.
std::optional<FormatIntent> formatIntentForKey(int key, Qt::KeyboardModifiers modifiers);

enum class ComposerStrip { none, mentionPicker, emojiStrip, formatChips, tableToolbar, pasteToolbar };

struct ComposerStripFacts {
  bool voiceIdle = true;
  bool inputFocus = false;
  bool mentionPickerShown = false;  // the picker has a trigger and rows
  bool emojiStripShown = false;     // the emoji trigger has suggestions
  bool hasSelection = false;
  bool tableAtCaret = false;  // cursorInComposerTable and a table found
  int inputLength = 0;
  bool clipboardHasText = false;
  bool clipboardHasImage = false;
  bool pasteBarEnabled = false;
};
// The first strip that applies, in that order.
ComposerStrip chooseComposerStrip(const ComposerStripFacts& facts);

// Where the caret strip goes in a box of height `boxHeight`: its lower edge 4 px
// below the caret's top, never below the box's bottom and never less than 56 px
// below its top. Answers the distance of that edge from the box's bottom.
double caretStripBottom(double boxHeight, double caretTop);

// The pipe table that holds a collapsed caret, as [start, end).
std::optional<std::pair<int, int>> tableRangeAtCaret(const QString& text, TextSelection selection);

class ComposerTools : public QObject {
  Q_OBJECT
 public:
  struct Deps {
    ComposerInput* input = nullptr;
    ChatScreenFields* fields = nullptr;
    ChatAttachments* attachments = nullptr;
    QWidget* host = nullptr;  // the screen: the strip floats in it
    // The composer's area: the strip sits right above its top edge.
    QWidget* composerArea = nullptr;
    Observable<bool>* systemMenuButton = nullptr;
    std::function<bool()> voiceIdle;
    std::function<bool()> mentionPickerShown;
    std::function<bool()> emojiStripShown;
    std::function<bool()> pasteBarEnabled;
    std::function<void()> focusInput;
    std::function<void()> refreshPasteAvailable;
    // The chosen strip changed (the caret strip follows).
    std::function<void()> stripChanged;
  };
  explicit ComposerTools(Deps deps, QObject* parent = nullptr);
  ~ComposerTools() override;

  // The input's key step for the shortcuts; true when one ran.
  bool handleKey(const kit::KeyPress& key);
  void runIntent(FormatIntent intent);

  // Follows the input's value, focus and the clipboard: the facts and the strip.
  void refresh();
  ComposerStrip shownStrip() const { return _shown; }
  QWidget* strip() const { return _strip; }
  // A strip or one of its chips (the input's tap group).
  bool contains(const QWidget* target) const;
  std::optional<TextSelection> lastComposerSelection() const { return _lastComposerSelection; }

  // The input's context menu at a point of its viewport, none when it shows none.
  QMenu* buildContextMenu(QPoint viewportPos);
  void showSystemContextMenu();
  bool systemMenuRequested() const { return _systemMenuRequested; }

  void composerCopy();
  void composerCut();
  bool composerHasSelection() const;
  std::optional<std::pair<int, int>> composerTableRangeAtCursor() const;
  QCoro::Task<> editTableAtCursor();
  // Runs a chip: the saved selection back, the focus to the input, then the action.
  void runChip(const std::function<void()>& action);

 private:
  void onContextMenuRequested(QPoint pos);
  void rebuildStrip(ComposerStrip strip);
  void placeStrip();
  QWidget* buildFormatChips();
  QWidget* buildTableToolbar();
  QWidget* buildPasteToolbar();
  QCoro::Task<> convertLayout();
  MentionEditingController* controller() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  Deps _d;
  QPointer<QWidget> _strip;
  QPointer<QMenu> _menu;
  ComposerStrip _shown = ComposerStrip::none;
  std::optional<TextSelection> _lastComposerSelection;
  bool _systemMenuRequested = false;
  bool _refreshing = false;
};

}  // namespace app::composer
