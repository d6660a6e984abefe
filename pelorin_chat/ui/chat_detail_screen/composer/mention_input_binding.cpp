#include "ui/chat_detail_screen/composer/mention_input_binding.h"

#include "ui/chat/mention_highlighter.h"

namespace app::composer {

MentionInputBinding::MentionInputBinding(MentionEditingController* controller, ComposerInput* input)
    : _controller(controller), _input(input) {
  if (controller && input) _highlighter = new MentionHighlighter(controller, input->document(), input);
}

void MentionInputBinding::inputChanged() {
  if (_syncing || !_controller || !_input) return;
  const TextEditValue shown = _input->value();
  _syncing = true;
  _controller->setValue(shown);
  if (_controller->value() != shown) _input->setValue(_controller->value(), true);
  _syncing = false;
}

bool MentionInputBinding::controllerChanged() {
  if (_syncing || !_controller || !_input) return false;
  if (_controller->value() == _input->value()) return false;
  _syncing = true;
  _input->setValue(_controller->value());
  _syncing = false;
  return true;
}

}  // namespace app::composer
