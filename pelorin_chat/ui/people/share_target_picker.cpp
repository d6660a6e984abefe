/*
 * Takes what was shared into the program, lets the user pick chats and opens the first one with
 * the content. The screen wraps a recipient picker whose confirm comes back through a free
 * function to openInChat, which builds the share and closes the picker before the chat opens. A
 * single slot remembers the newest screen; the constructor fills it, and the end of the route or
 * the destruction of the widget empties it.
 */
#include "ui/people/share_target_picker.h"

#include <QPointer>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "data/emoji/emoji_preferences.h"
#include "ui/people/people_context.h"
#include "ui/people/recipient_picker.h"

namespace app::people {

namespace {

QPointer<ShareTargetPickerScreen>& openSlot() {
  static QPointer<ShareTargetPickerScreen> slot;
  return slot;
}

// The delegate's confirm: the picker's owner does the work.
QCoro::Task<> shareToPicked(RecipientPickerScreen* screen, QStringList chatIds) {
  // Works because the constructor passes the screen itself as the picker's parent; with another
  // widget in between, the cast gives null and the confirm does nothing.
  auto* owner = qobject_cast<ShareTargetPickerScreen*>(screen->parentWidget());
  if (!owner || chatIds.isEmpty()) co_return;
  auto opening = owner->openInChat(std::move(chatIds));
  co_await opening;
}

}  // namespace

ShareTargetPickerScreen::ShareTargetPickerScreen(QList<SharedItem> items, PeopleContext& context,
                                                 PickerModeService* modes, QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _context(context) {
  setObjectName(QStringLiteral("ShareTargetPickerScreen"));
  RecipientPickerDelegate delegate;
  delegate.confirmLabel = &forwardConfirmLabel;
  delegate.onConfirm = &shareToPicked;
  delegate.allowModeSwitch = true;
  _picker = new RecipientPickerScreen(std::move(delegate), context, modes, this);
  openSlot() = this;
}

ShareTargetPickerScreen::~ShareTargetPickerScreen() = default;  // the slot's QPointer empties itself

ShareTargetPickerScreen* ShareTargetPickerScreen::current() { return openSlot(); }

void ShareTargetPickerScreen::resizeEvent(QResizeEvent*) { _picker->setGeometry(rect()); }

void ShareTargetPickerScreen::showEvent(QShowEvent*) {
  // A show without a route leaves the flag unset, so a later show tries again; once it is set,
  // repeated shows do not connect twice.
  if (_routeNoted) return;
  kit::Route* route = kit::Route::of(this);
  if (!route) return;
  _routeNoted = true;
  // Closed by whatever means: the slot empties unless a newer picker holds it.
  connect(route, &kit::Route::completed, this, [this] {
    if (openSlot() == this) openSlot() = nullptr;
  });
}

QCoro::Task<> ShareTargetPickerScreen::openInChat(QStringList chatIds) {
  if (chatIds.isEmpty()) co_return;
  // Checked once and kept: a second confirm uses the same list, even if a file has gone since.
  if (!_files) _files = existingSharedFiles(_items);
  std::optional<QString> text = sharedText(_items);
  if (text) *text = text->trimmed();
  if (text && text->isEmpty()) text.reset();
  // Looked up before the picker closes, while this widget is still in its window.
  QWidget* root = kit::Navigator::rootOf(this);
  if (_files->isEmpty() && !text) {
    _picker->closeWith();
    co_return;
  }
  ShareSource source;
  for (const SharedItem& f : *_files) source.files << SharedFile{f.path, f.type, f.mimeType};
  // Picking c1 and c2 lists both as recipients and opens c1; picking c1 alone leaves the list
  // unset.
  if (chatIds.size() > 1) source.recipientChatIds = chatIds;
  source.text = text;
  const QString target = chatIds.first();
  // The chat takes the picker's place.
  _picker->closeWith();
  if (_context.openChatWithShare && root) _context.openChatWithShare(root, target, source);
}

ShareTargetPickerScreen* openShareTargetPicker(QWidget* context, QList<SharedItem> items) {
  // Read before the new screen is built, because its constructor overwrites the slot.
  QPointer<ShareTargetPickerScreen> previous = ShareTargetPickerScreen::current();
  QPointer<ShareTargetPickerScreen> screen;
  // The local is captured by reference, so the builder has to run before this function returns.
  kit::openAppScreen(context, [&screen, items](QWidget* parent) -> QWidget* {
    auto* s = new ShareTargetPickerScreen(items, peopleContext(), &PickerModeService::instance(), parent);
    screen = s;
    return s;
  });
  // The new share replaces the picker that was still open.
  if (previous && previous != screen) previous->picker()->closeWith();
  return screen;
}

}  // namespace app::people
