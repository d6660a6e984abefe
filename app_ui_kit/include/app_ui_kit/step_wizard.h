#pragma once
// Two small kit controls: a vertical list of numbered steps (done, current,
// pending; only the current step offers its button), and the action bar at
// the bottom of a list in multi-select mode, whose wide buttons fall back to
// icons when their label does not fit.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_ui_kit/paint.h"

namespace kit {

class BusyButton;

struct WizardStep {
  QString title;
  QString hint;
  QString actionLabel;
  std::function<void()> action;
};

class StepWizard : public QWidget {
  Q_OBJECT
 public:
  enum class StepState { done, current, pending };
  StepWizard(QList<WizardStep> steps, int current, QWidget* parent = nullptr);
  StepState stateOf(int i) const;
  QWidget* stepRow(int i) const { return _rows.value(i); }
  // The button of the current step, when it has one.
  BusyButton* actionButton() const { return _button; }

 private:
  QList<QWidget*> _rows;
  QList<StepState> _states;
  BusyButton* _button = nullptr;
};

struct SelectionBarAction {
  Icon icon = Icon::none;
  QString label;
  std::function<void()> onTap;
  bool danger = false;
  bool mirrored = false;
};

class SecondaryButton;

class SelectionBottomBar : public QWidget {
  Q_OBJECT
 public:
  SelectionBottomBar(QList<SelectionBarAction> primary, QList<SelectionBarAction> secondary,
                     std::optional<SelectionBarAction> trailing, QWidget* parent = nullptr);
  // Shows other actions. A button that looks the same (icon, shown label, colours)
  // stays where it is and takes the new action and tooltip, so only what changed repaints.
  // Buttons that go are kept hidden for actions that come back looking the same
  // (one message selected, then several, then one again).
  void setActions(QList<SelectionBarAction> primary, QList<SelectionBarAction> secondary,
                  std::optional<SelectionBarAction> trailing);
  // Whether a primary label shows in a share of that width: its width in 16 px
  // semibold at the text scale in force at the context, plus 66, fits.
  static bool labelFits(const QWidget* context, const QString& label, qreal shareWidth);
  // The share of each primary action in a bar of that width.
  qreal primaryShare(int barWidth) const;
  bool primaryShowsLabel(int i) const;
  QWidget* primaryButton(int i) const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Slot {
    SelectionBarAction action;
    bool withLabel = false;
    SecondaryButton* button = nullptr;
  };
  // The button of a slot: one of `spare` that looks the same, else a kept one, else a new one.
  void fillSlot(Slot& slot, QList<Slot>& spare);
  // Hides the buttons no slot took and keeps them.
  void keepSpare(QList<Slot> spare);
  void layoutButtons();
  // Whether a primary label shows in the share, its width measured once per label and font.
  bool labelFitsShare(const QString& label, qreal share);
  // Measures the labels again and lays the bar out for the current font and text scale.
  void remeasureLabels();
  QList<Slot> _primary, _secondary;
  std::optional<Slot> _trailing;
  QList<Slot> _kept;  // hidden, newest last
  QHash<QString, qreal> _labelWidths;
};

}  // namespace kit
