#pragma once
// The spell engine's controls over the composer: the revert chip while a
// fresh autocorrection exists and the input has focus (at the corrected
// word), otherwise the suggestion toolbar while a span with suggestions is
// under the caret and the input or the toolbar has focus (at that span).
// Both float in the host widget just above the input and belong to the
// input's tap group.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "app_spell_kit/spell_widgets.h"

namespace app::composer {

class ComposerInput;

class ComposerSpellOverlay : public QObject {
  Q_OBJECT
 public:
  ComposerSpellOverlay(ComposerInput* input, QWidget* host, SpellComposerEngine* engine, SpellKitL10n texts,
                       QObject* parent = nullptr);
  ~ComposerSpellOverlay() override;

  // Shows, hides or moves the controls for the engine's current state.
  void refresh();
  // The target is one of the overlay's controls.
  bool contains(const QWidget* target) const;
  SpellSuggestionToolbar* toolbar() const { return _toolbar; }
  SpellAutocorrectRevertChip* revertChip() const { return _revert; }
  // True while a strip above the input shows: the controls stay hidden then.
  std::function<bool()> hidden;
  // The composer's height: without a caret rectangle the controls sit at its top edge.
  std::function<int()> composerHeight;

 private:
  void place(QWidget* w, int anchorOffset);
  void dropToolbar();
  void dropRevert();

  QPointer<ComposerInput> _input;
  QPointer<QWidget> _host;
  QPointer<SpellComposerEngine> _engine;
  SpellKitL10n _texts;
  QPointer<SpellSuggestionToolbar> _toolbar;
  QPointer<SpellAutocorrectRevertChip> _revert;
  std::optional<QString> _revertFor;
};

}  // namespace app::composer
