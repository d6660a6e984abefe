/*
 * Passes values both ways between the controller and the input, each method comparing the two
 * sides before it writes to the input. One flag covers both directions.
 */
#include "ui/chat_detail_screen/composer/mention_input_binding.h"

#include "ui/chat/mention_highlighter.h"

namespace app::composer {

MentionInputBinding::MentionInputBinding(MentionEditingController* controller, ComposerInput* input)
    : _controller(controller), _input(input) {
  // Made only when both sides exist; the methods test the same two pointers before they use it.
  if (controller && input) _highlighter = new MentionHighlighter(controller, input->document(), input);
}

void MentionInputBinding::inputChanged() {
  if (_syncing || !_controller || !_input) return;
  const TextEditValue shown = _input->value();
  // The writes below can signal back into this class; the flag makes such nested calls return at
  // once, so one edit can't start a loop.
  _syncing = true;
  _controller->setValue(shown);
  if (_controller->value() != shown) _input->setValue(_controller->value(), true);
  _syncing = false;
  _highlighter->refresh();
}

bool MentionInputBinding::controllerChanged() {
  if (_syncing || !_controller || !_input) return false;
  // The mentions may have changed while the text stayed the same.
  const bool follow = _controller->value() != _input->value();
  if (follow) {
    _syncing = true;
    _input->setValue(_controller->value());
    _syncing = false;
  }
  _highlighter->refresh();
  return follow;
}

}  // namespace app::composer
