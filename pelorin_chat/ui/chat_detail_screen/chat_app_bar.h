#pragma once
// The chat screen's app bars: the normal bar (back control outside the chat
// pane, the title area with the chat's name and online line, the call and
// more buttons), the search bar (query field and close) and the selection
// bar (count and close). The menus behind the buttons come with the app bar
// issue; the buttons report their taps.

#include <QWidget>

#include "ui/chat_detail_screen/chat_screen_model.h"

class QLineEdit;
class QLabel;
class QAbstractButton;

namespace app {

class ChatAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;
  explicit ChatAppBar(QWidget* parent = nullptr);

  struct Normal {
    ChatScreenFacts facts;
    bool chatKnown = false;
    bool inChatPane = false;
  };
  void showNormal(const Normal& bar);
  void showSearch(const QString& query);
  void showSelection(int count);
  ChatScreenMode shownMode() const { return _mode; }

  // For tests and the screenshots.
  QAbstractButton* backButton() const { return _back; }
  QAbstractButton* callButton() const { return _call; }
  QAbstractButton* moreButton() const { return _more; }
  QAbstractButton* titleButton() const { return _titleTap; }
  QLineEdit* searchField() const { return _search; }
  QString titleText() const;
  QSize sizeHint() const override { return QSize(320, kHeight); }

 signals:
  void titleTapped();
  void callTapped();
  void moreTapped();
  void searchQueryChanged(const QString& query);
  void searchClosed();
  void selectionClosed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout();
  ChatScreenMode _mode = ChatScreenMode::normal;
  Normal _normal;
  QAbstractButton* _back;
  QAbstractButton* _titleTap;
  QLabel* _title;
  QLabel* _subtitle;
  QAbstractButton* _call;
  QAbstractButton* _more;
  QLineEdit* _search;
  QAbstractButton* _close;
  QLabel* _selectionCount;
};

}  // namespace app
