#pragma once
// Keeps the composer's text controller and its input in step. Every edit of
// the input reaches the controller's value setter as one change (old value,
// new value); what the controller makes of it (a deletion widened to whole
// mentions) goes back into the input within the same undo step. A change
// made on the controller (a picked mention, a format action, a draft) shows
// in the input. Mentions are drawn in the mention colour.

#include <QPointer>

#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/composer/composer_input.h"

namespace app {
class MentionHighlighter;
}

namespace app::composer {

class MentionInputBinding {
 public:
  MentionInputBinding(MentionEditingController* controller, ComposerInput* input);

  // True while one side is being brought in step with the other.
  bool syncing() const { return _syncing; }
  // The input's value changed: an edit or a selection move.
  void inputChanged();
  // The controller's value changed; true when the input had to follow.
  bool controllerChanged();

 private:
  QPointer<MentionEditingController> _controller;
  QPointer<ComposerInput> _input;
  MentionHighlighter* _highlighter = nullptr;
  bool _syncing = false;
};

}  // namespace app::composer
