#pragma once
// The screen on which the user chooses target chats: recent forward targets,
// the other chats and the app contacts without a chat, filtered by a search
// text, one or several at a time. What happens with the picked chats is the
// caller's delegate; the screen never closes itself after a confirmed pick.
// showForwardChatPicker is forwarding's use of it.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/chat.h"
#include "ui/people/recipient_picker_rules.h"

class QKeyEvent;

namespace app {
class AppLocalizations;
class PickerModeService;
}
namespace app::home {
class AppBarSearchField;
}

namespace app::people {

class PeopleListView;
class RecipientPickerScreen;
struct PeopleContext;

struct RecipientPickerDelegate {
  // The confirm pill's text for the number of picked chats.
  std::function<QString(const AppLocalizations& t, int count)> confirmLabel;
  // The caller's work with the picked chat ids (picking order); it closes the
  // picker (closeWith) with whatever result it defines. Not a coroutine lambda
  // with captures: a plain function or a lambda that calls one.
  std::function<QCoro::Task<>(RecipientPickerScreen* screen, QStringList chatIds)> onConfirm;
  // True: the saved one-or-several choice applies and the mode menu is offered.
  bool allowModeSwitch = false;
  RecipientFilter filter;
};

// "Forward" for one chat, "Forward (n)" for more.
QString forwardConfirmLabel(const AppLocalizations& t, int count);

class RecipientPickerScreen : public QWidget {
  Q_OBJECT
 public:
  RecipientPickerScreen(RecipientPickerDelegate delegate, PeopleContext& context, PickerModeService* modes,
                        QWidget* parent = nullptr);

  bool allowMultiple() const { return _allowMultiple; }
  const QStringList& picked() const { return _picked; }
  bool busy() const { return _busy; }
  RecipientLists lists() const;
  // The centred text shown instead of the lists; empty while there are rows.
  QString emptyText() const;
  PeopleListView* list() const { return _list; }
  home::AppBarSearchField* searchField() const { return _field; }
  QWidget* confirmPill() const { return _confirm; }
  QWidget* modeButton() const { return _modeButton; }

  // A header under the app bar (forwarding's preview of the messages); the screen owns it.
  void setHeader(QWidget* header);
  void setQuery(const QString& text);
  void toggleChat(const QString& chatId);
  QCoro::Task<> pickContact(PelorinContact contact);
  // The picked set, when not empty and not busy, to the delegate.
  QCoro::Task<> confirmSelection();
  // These ids to the delegate under the loading overlay (nothing while busy);
  // a failure of the delegate is passed on once the picker is usable again.
  QCoro::Task<> confirmIds(QStringList ids);
  void unpickLast();
  QCoro::Task<> showModeSheet();
  void applyMode(bool allowMultiple);
  // Closes the picker's route with the value (also while the loading overlay holds it).
  void closeWith(const QVariant& value = QVariant());

 protected:
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  QCoro::Task<> loadModePref();
  void rowTapped(int row);
  void onSearchKey(QKeyEvent* e);
  void afterPick();
  void rebuild();
  void rebuildPills();
  RecipientPickerDelegate _delegate;
  PeopleContext& _context;
  PickerModeService* _modes;
  bool _allowMultiple = false;
  QStringList _picked;
  QString _query;
  bool _busy = false;
  QWidget* _bar;
  home::AppBarSearchField* _field;
  QWidget* _modeButton = nullptr;
  QWidget* _header = nullptr;
  QWidget* _pills;
  bool _pillsShown = false;
  QWidget* _confirm = nullptr;
  PeopleListView* _list;
  QWidget* _empty;
  // The chat (true) or contact id of each list row; empty for headers.
  QList<std::pair<bool, QString>> _rowTargets;
};

// Opens the picker with the delegate; the route's result is what the delegate closes it with.
RecipientPickerScreen* openRecipientPicker(QWidget* context, RecipientPickerDelegate delegate);

// Forwarding's picker: the picked chat ids in picking order, none when closed.
// The preview header (may be null) is owned by the picker once shown.
QCoro::Task<std::optional<QStringList>> showForwardChatPicker(QWidget* context, QSet<QString> excludeChatIds,
                                                              QSet<QString> excludeContactUserIds,
                                                              QWidget* previewHeader = nullptr);

}  // namespace app::people
