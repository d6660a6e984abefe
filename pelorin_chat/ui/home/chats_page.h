#pragma once
// The chats tab's page: its app bar (or the selection app bar), the filter
// chip row and one chat list per filter (only the shown one is kept current;
// the others catch up when they are shown), the empty texts and the
// empty-account view.

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include "models/chat_list_filter.h"
#include "state/app_state.h"
#include "ui/home/chat_list_view.h"
#include "ui/home/home_selection.h"

namespace kit {
class EmptyMainPlaceholder;
class CompactIconButton;
}

namespace app::home {

class ChatsPage : public QWidget {
  Q_OBJECT
 public:
  ChatsPage(PullToTitleController* pull, QWidget* parent = nullptr);

  // Brings the page up to the state; cheap when nothing it shows changed.
  void applyState(const AppState& state, const ChatSelection& selection, const QString& paneChatId);
  void setRefreshAction(std::function<QCoro::Task<>()> action);
  void setTitleBusy(bool busy);
  // Names typers by internal id; `arrived` is called when a looked-up name came in.
  void setTypingNames(std::function<QString(qint64 internalId, std::function<void()> arrived)> nameOf);

  ChatListFilterMode mode() const { return _mode; }
  ChatListView* listFor(ChatListFilterMode mode) const { return _lists.value(int(mode)); }
  ChatListView* currentList() const { return listFor(_mode); }
  ChatListFilterBar* filterBar() const { return _filters; }
  HomeAppBar* appBar() const { return _bar; }
  // The ids of the chats of the shown filter, in list order.
  QList<QString> visibleChatIds() const;
  bool showsEmptyAccount() const;
  QString emptyPageText() const;  // empty when the page has rows
  QAbstractButton* deleteButton() const { return _deleteButton; }
  QAbstractButton* selectAllButton() const { return _selectAllButton; }

 signals:
  void chatTapped(const QString& chatId);
  void chatLongPressed(const QString& chatId);
  void filterChosen(ChatListFilterMode mode);
  void searchRequested();
  void scanQrRequested();
  void moreRequested();
  void selectionCloseRequested();
  void selectAllRequested();
  void deleteRequested();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QList<ChatRow> rowsFor(ChatListFilterMode mode) const;
  void refreshList(ChatListFilterMode mode);
  void relayout();
  void buildBar(bool selection, int selectedCount, bool allVisibleSelected);

  PullToTitleController* _pull;
  HomeAppBar* _bar;
  TitlePullSpinner* _spinner;
  ChatListFilterBar* _filters;
  QStackedWidget* _stack;
  QHash<int, ChatListView*> _lists;
  QLabel* _emptyText;
  kit::EmptyMainPlaceholder* _emptyAccount;
  QPointer<QAbstractButton> _deleteButton;
  QPointer<QAbstractButton> _selectAllButton;

  std::optional<AppState> _state;
  ChatSelection _selection;
  QString _paneChatId;
  ChatListFilterMode _mode = ChatListFilterMode::all;
  QSet<int> _dirty;  // filters whose list is behind the state
  int _barKey = -1;  // what the app bar shows, to rebuild it only on change
  bool _showFilters = true;
};

}  // namespace app::home
