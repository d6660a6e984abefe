#pragma once
// The picker of the chats that receive what was shared into the program
// (files, links, text): a recipient picker whose confirm hands the content to
// the first picked chat's screen, with all picked chats as recipients when
// there are several. At most one is open: openShareTargetPicker opens a new
// one in place of the one still open.

#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "ui/people/recipient_picker_rules.h"

namespace app {
class PickerModeService;
}

namespace app::people {

class RecipientPickerScreen;
struct PeopleContext;

class ShareTargetPickerScreen : public QWidget {
  Q_OBJECT
 public:
  ShareTargetPickerScreen(QList<SharedItem> items, PeopleContext& context, PickerModeService* modes,
                          QWidget* parent = nullptr);
  ~ShareTargetPickerScreen() override;
  // The picker open now (the slot), none when there is none.
  static ShareTargetPickerScreen* current();
  RecipientPickerScreen* picker() const { return _picker; }
  const QList<SharedItem>& items() const { return _items; }
  // The confirm: opens the first picked chat with the shared content, or only
  // closes the picker when no shared file exists and there is no text.
  QCoro::Task<> openInChat(QStringList chatIds);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  bool _routeNoted = false;
  QList<SharedItem> _items;
  PeopleContext& _context;
  std::optional<QList<SharedItem>> _files;  // worked out at the first confirm
  RecipientPickerScreen* _picker;
};

// The share intake's entry point: opens the picker with the items over the
// context's window (after removing the picker that was open). Call it once
// the program is unlocked. Returns the new picker (none without a navigator).
ShareTargetPickerScreen* openShareTargetPicker(QWidget* context, QList<SharedItem> items);

}  // namespace app::people
