#pragma once
// The emoji picker: search, the recent emoji, every category in one painted
// grid with a jump sheet, the skin-tone sheet, and (when the caller allows
// it) a multiple mode with the picked emoji as pills and a confirm button.
//
//   showEmojiPickerScreen: one emoji or none (reactions).
//   showEmojiPickerScreenMultiple: a list or none; the mode can be switched
//   and is remembered (the composer's emoji button).

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "data/emoji/emoji_dataset.h"
#include "data/emoji/emoji_preferences.h"
#include "ui/emoji_picker/emoji_grid.h"

class QLineEdit;
class QToolButton;
class QLabel;
class QVBoxLayout;

namespace app {

class SelectedPillsBar;

struct EmojiPickerDeps {
  EmojiDataset* dataset = &EmojiDataset::instance();
  RecentEmojisService* recent = &RecentEmojisService::instance();
  SkinToneService* skinTone = &SkinToneService::instance();
  PickerModeService* modes = &PickerModeService::instance();
  Clock* clock = nullptr;            // null: the kit's clock
  std::function<void()> haptic;      // a light tap; none here
  qreal textScale = 1;
};

class EmojiPickerScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDebounceMs = 120;
  static constexpr int kJumpMs = 220;
  static constexpr int kLongPressMs = 500;

  EmojiPickerScreen(bool offerMultiSelect, bool returnsList, EmojiPickerDeps deps = {}, QWidget* parent = nullptr);
  ~EmojiPickerScreen() override;

  bool isLoaded() const { return _loaded; }
  bool allowMultiple() const { return _allowMultiple; }
  const QStringList& selection() const { return _selection; }
  const QString& appliedQuery() const { return _query; }
  SkinTone tone() const { return _tone; }
  QLineEdit* searchField() const { return _search; }
  QToolButton* modeButton() const { return _modeButton; }
  QToolButton* closeButton() const { return _closeButton; }
  EmojiGridView* grid() const { return _grid; }
  QLabel* nothingFound() const { return _nothing; }
  QWidget* progress() const { return _progress; }
  SelectedPillsBar* pillsBar() const { return _pillsBar; }
  // The sections shown now, in order (the category view or the search results).
  QList<std::optional<EmojiCategory>> shownSections() const;
  static QString categoryLabel(EmojiCategory category, const QObject* context);

  // Also what the sheets and controls call.
  void pick(const QString& text);
  void confirm();
  void removeSelectedAt(int index);
  void setAllowMultiple(bool on);
  QCoro::Task<> openSkinToneSheet(QString baseEmoji);
  QCoro::Task<> openCategorySheet(EmojiCategory tapped);
  QCoro::Task<> showModeSheet();
  void jumpToCategory(EmojiCategory category);

 signals:
  void rebuilt();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> bootstrap();
  QCoro::Task<> pickSingle(QString text);
  QCoro::Task<> confirmSelection(QStringList chosen);
  void onSearchChanged();
  void rebuild();
  void rebuildPills();
  QList<EmojiCategory> availableCategories() const;
  EmojiGridCell cellFor(const EmojiData& record) const;
  QString locale() const;
  Clock& clock() const;
  void haptic() const;
  void close(const QVariant& result);

  bool _offerMultiSelect;
  bool _returnsList;
  EmojiPickerDeps _deps;
  QString _query;
  TimerId _debounce = 0;
  QStringList _recent;
  bool _loaded;
  SkinTone _tone = SkinTone::none;
  bool _allowMultiple;
  QStringList _selection;
  qreal _lastWidth = 0;
  bool _closing = false;

  QVBoxLayout* _column = nullptr;
  QToolButton* _closeButton = nullptr;
  QLineEdit* _search = nullptr;
  QToolButton* _modeButton = nullptr;
  QWidget* _pillsHolder = nullptr;
  SelectedPillsBar* _pillsBar = nullptr;
  QWidget* _progress = nullptr;
  EmojiGridView* _grid = nullptr;
  QLabel* _nothing = nullptr;
};

QCoro::Task<std::optional<QString>> showEmojiPickerScreen(QWidget* context, EmojiPickerDeps deps = {});
QCoro::Task<std::optional<QStringList>> showEmojiPickerScreenMultiple(QWidget* context, EmojiPickerDeps deps = {});

}  // namespace app
