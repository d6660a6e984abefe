#pragma once
// The composer's spell-check controls: the suggestion toolbar (up to five
// suggestion chips, the add-to-dictionary chip and the close chip, wrapped
// in rows and worked from the keyboard through the engine's group keys) and
// the revert chip of a fresh autocorrection.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app_spell_kit/spell_composer_engine.h"

namespace app {

// The texts the host screen hands to the kit.
struct SpellKitL10n {
  QString addToDictionary;
  QString closeTooltip;
  std::function<QString(const QString& original)> revertLabel;
};

class SpellSuggestionChip : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 32;
  static constexpr int kMinWidth = 50;
  static constexpr int kPadding = 10;
  SpellSuggestionChip(const QString& label, std::function<void()> action, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool highlighted() const;
  bool _hovered = false;
};

class SpellCloseChip : public SpellSuggestionChip {
  Q_OBJECT
 public:
  SpellCloseChip(std::function<void()> action, const QString& tooltip, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(48, 32); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

class SpellSuggestionToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxSuggestions = 5;
  SpellSuggestionToolbar(SpellComposerEngine* engine, SpellSpan span, const SpellKitL10n& texts,
                         QWidget* parent = nullptr);
  ~SpellSuggestionToolbar() override;
  const SpellSpan& span() const { return _span; }
  // The chips in traversal order (the close chip last).
  const QList<QAbstractButton*>& controls() const { return _controls; }
  // The height the chips take at a width.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int layoutChips(int width, bool apply) const;
  QPointer<SpellComposerEngine> _engine;
  SpellSpan _span;
  QList<QAbstractButton*> _controls;
};

class SpellAutocorrectRevertChip : public SpellSuggestionChip {
  Q_OBJECT
 public:
  SpellAutocorrectRevertChip(SpellComposerEngine* engine, const SpellKitL10n& texts, QWidget* parent = nullptr);
};

}  // namespace app
