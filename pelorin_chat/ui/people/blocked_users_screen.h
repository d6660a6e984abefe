#pragma once
// The blocked users: a spinner while the list loads, the failure's text with
// a retry when it failed, "No blocked users" only for a list that loaded
// empty, else one card of rows; a row opens the user sheet and the list is
// fetched again once it closes.

#include <QWidget>
#include <qcorotask.h>

namespace kit {
class SecondaryButton;
class StyledLabel;
}

namespace app::people {

class BlockedUsersNotifier;
class PeopleListView;

class BlockedUsersScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BlockedUsersScreen(BlockedUsersNotifier& blocked, QWidget* parent = nullptr);
  // "loading", "error", "empty" or "list".
  QString bodyState() const;
  PeopleListView* list() const { return _list; }
  kit::SecondaryButton* retryButton() const { return _retry; }
  QString messageText() const;
  QCoro::Task<> openRow(int row);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  BlockedUsersNotifier& _blocked;
  QWidget* _bar;
  PeopleListView* _list;
  kit::StyledLabel* _message;
  kit::SecondaryButton* _retry;
};

void openBlockedUsersScreen(QWidget* context);

}  // namespace app::people
