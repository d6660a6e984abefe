#pragma once
// The diagnostic filter of the face screen's diagnostic runs: a full screen
// where a tester picks which liveness steps the challenge consists of and,
// for a single step, how often it repeats (1..99). It never closes by
// itself: every way out asks to leave, and leaving with nothing selected is
// refused with a snack bar. The choice goes to the debug switches; what the
// face screen saves is decided by diagnosticFilterSave.

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/face_verification/face_mode/face_mode_texts.h"
#include "ui/face_verification/liveness/liveness_types.h"

class QAbstractButton;
class QLabel;

namespace app {

struct LivenessDiagnosticFilterAnswer {
  QSet<QString> keys;
  int repeats = 1;
};

// Whether the stored selection leaves out at least one step of the pool.
bool diagnosticFilterActive(const std::optional<QSet<QString>>& stored, const std::vector<LivenessStep>& pool);

// What leaving the filter with an answer changes: the steps to store (none
// when every pool step is chosen) and the repeat count, or nothing at all
// when both equal what was stored.
struct DiagnosticFilterSave {
  std::optional<QSet<QString>> steps;
  int repeats = 1;
};
std::optional<DiagnosticFilterSave> diagnosticFilterSave(const std::vector<LivenessStep>& pool,
                                                         const std::optional<QSet<QString>>& stored,
                                                         int storedRepeats, const LivenessDiagnosticFilterAnswer& answer);

// A funnel, filled or outlined (the face screen's filter button).
void paintFilterIcon(QPainter& painter, const QRectF& box, const QColor& color, bool filled);

class LivenessDiagnosticFilterScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinRepeats = 1;
  static constexpr int kMaxRepeats = 99;

  LivenessDiagnosticFilterScreen(std::vector<LivenessStep> steps,
                                 std::function<LivenessStepParts(const LivenessStep&)> labelFor,
                                 QSet<QString> selected, int repeats, QWidget* parent = nullptr);

  const QSet<QString>& selected() const { return _selected; }
  int repeats() const { return _repeats; }
  QWidget* repeatsBar() const { return _repeatsBar; }
  QAbstractButton* minusButton() const { return _minus; }
  QAbstractButton* plusButton() const { return _plus; }
  QAbstractButton* toggleAllButton() const { return _toggleAll; }

  // The row's tap flips the step; its switch sets the value.
  void toggleStep(const LivenessStep& step, std::optional<bool> value = std::nullopt);
  void toggleAll();
  void changeRepeats(int delta);
  // Closes with the answer, or shows "Выберите хотя бы один жест" for 4 s and stays.
  bool tryClose();

  // Where the answer goes (the route's value by default) and the snack bar (tests replace them).
  std::function<void(LivenessDiagnosticFilterAnswer)> onAnswer;
  std::function<void(const QString&)> showSnack;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();

  std::vector<LivenessStep> _steps;
  QSet<QString> _selected;
  int _repeats;
  QList<QAbstractButton*> _switches;
  QAbstractButton* _toggleAll = nullptr;
  QWidget* _repeatsBar = nullptr;
  QAbstractButton* _minus = nullptr;
  QAbstractButton* _plus = nullptr;
  QLabel* _repeatsLabel = nullptr;
  bool _blocking = false;
  bool _syncing = false;
  bool _closed = false;
};

}  // namespace app

Q_DECLARE_METATYPE(app::LivenessDiagnosticFilterAnswer)
