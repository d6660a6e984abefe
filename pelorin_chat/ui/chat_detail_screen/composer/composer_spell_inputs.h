#pragma once
// The chat screen's side of the composer's spell checking: the engine of
// app_spell_kit over the screen's text holder (MentionEditingController) and
// its focus, the program's spell-check channel, and the custom-word test.

#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "app_spell_kit/spell_composer_engine.h"

namespace app {

class MentionEditingController;

// The text holder as the engine's text controller, with the replace-text
// action (the caret moves with the edit).
class MentionSpellText : public QObject, public SpellTextController {
 public:
  MentionSpellText(MentionEditingController* holder, QObject* parent = nullptr);
  SpellTextValue value() const override;
  void setValue(const SpellTextValue& value) override;
  bool replaceText(const SpellTextValue& current, int start, int end, const QString& replacement) override;
  int addListener(std::function<void()> listener) override;
  void removeListener(int id) override;

 private:
  QPointer<MentionEditingController> _holder;
  std::map<int, QMetaObject::Connection> _listeners;
  int _next = 1;
};

// A focus handle made of two callbacks.
class FunctionSpellFocus : public SpellFocusHandle {
 public:
  FunctionSpellFocus(std::function<bool()> hasFocus, std::function<void()> request)
      : _has(std::move(hasFocus)), _request(std::move(request)) {}
  bool hasFocus() const override { return _has && _has(); }
  void requestFocus() override {
    if (_request) _request();
  }

 private:
  std::function<bool()> _has;
  std::function<void()> _request;
};

// What a chat screen hands its engine: the adapters live as long as the screen.
class ChatSpellInputs : public QObject {
 public:
  ChatSpellInputs(MentionEditingController* holder, std::function<bool()> hasFocus, std::function<void()> request,
                  QObject* parent)
      : QObject(parent), _text(holder, this), _focus(std::move(hasFocus), std::move(request)) {}
  SpellTextController* text() { return &_text; }
  SpellFocusHandle* focus() { return &_focus; }

 private:
  MentionSpellText _text;
  FunctionSpellFocus _focus;
};

// The program's spell-check channel (none until the host's messenger is known).
std::shared_ptr<SpellCheckChannel> programSpellCheckChannel();
void setProgramSpellCheckChannel(std::shared_ptr<SpellCheckChannel> channel);

// The custom-word test of the composer: the word trimmed and lower-cased;
// false when empty; true when an entry of the list, lower-cased, equals it.
bool spellIsCustomWord(const QStringList& customWords, const QString& word);

}  // namespace app
