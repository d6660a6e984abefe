#pragma once
// The chat screen's app bars: the normal bar (back control outside the chat
// pane, the title area with the avatar, the chat's name and its second line,
// the secret-mode lock of one-to-one chats, the call and more buttons, and
// under them the strip with "Add to contacts" and the pinned bar), the
// search bar (query field and close) and the selection bar (count and
// close). The buttons report their taps; the chat menu and the calls are
// the screen's (app_bar/chat_app_bar_part.h).

#include <QAbstractButton>
#include <QWidget>
#include <optional>

#include "app_ui_kit/paint.h"

#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"
#include "ui/chat_detail_screen/chat_screen_model.h"

class QLineEdit;
class QLabel;

class QPainter;

namespace app {

// The round hover and press shade of the bar's 40 px icon buttons.
void paintBarButtonShade(QPainter& p, const QAbstractButton& button);

// A 40 px round button of a chat screen's bar with a kit icon (the on-surface
// colour unless given); `mirrored` flips it left to right.
class BarIconButton : public QAbstractButton {
 public:
  BarIconButton(kit::Icon icon, QWidget* parent, bool mirrored = false);
  std::optional<QColor> color;
  QSize sizeHint() const override { return QSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  kit::Icon _icon;
  bool _mirrored;
};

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
  // The normal bar as shown, with the peer gone on or off line: only the avatar's dot changes.
  void showPeerOnline(bool online);
  void showSearch(const QString& query);
  void showSelection(int count);
  ChatScreenMode shownMode() const { return _mode; }
  // The title's second line (made by the screen, which feeds it); owned by the bar from then on.
  // The expand icon follows the wider of the title and this line as the line's text changes.
  void setSecondLine(ChatTitleSecondLine* line);
  // The title row's pull spinner, after the lock; owned by the bar from then on.
  void setTitleAccessory(QWidget* accessory);
  QWidget* titleAccessory() const { return _accessory; }
  // Places the accessory again when its width changed.
  void titleAccessoryChanged();
  // The bar's row and, in the normal mode, the strip under it.
  int barHeight() const;
  // The row: 56 px, taller when the title and its second line need more at a
  // larger text scale.
  int rowHeight() const;

  // For tests and the screenshots.
  QAbstractButton* backButton() const { return _back; }
  QAbstractButton* callButton() const { return _call; }
  QAbstractButton* moreButton() const { return _more; }
  QAbstractButton* titleButton() const { return _titleTap; }
  HvLockButton* lockButton() const { return _lock; }
  ChatTitleAvatar* avatar() const { return _avatar; }
  ChatAppBarStrip* strip() const { return _strip; }
  ChatTitleSecondLine* secondLine() const { return _secondLine; }
  // Where the title's expand icon starts, in the title area.
  qreal titleExpandLeft() const;
  QLineEdit* searchField() const { return _search; }
  QString titleText() const;
  QSize sizeHint() const override { return QSize(320, barHeight()); }

 signals:
  void titleTapped();
  void callTapped();
  void moreTapped();
  void lockTapped();
  void searchQueryChanged(const QString& query);
  void searchClosed();
  void selectionClosed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;
  void changeEvent(QEvent*) override;

 private:
  void relayout();
  void placeExpandIcon();
  ChatScreenMode _mode = ChatScreenMode::normal;
  Normal _normal;
  QAbstractButton* _back;
  QAbstractButton* _titleTap;
  QLabel* _title;
  MeasuredText _titleWidth;
  ChatTitleSecondLine* _secondLine = nullptr;
  QWidget* _accessory = nullptr;
  ChatTitleAvatar* _avatar;
  HvLockButton* _lock;
  ChatAppBarStrip* _strip;
  QAbstractButton* _call;
  QAbstractButton* _more;
  QLineEdit* _search;
  QAbstractButton* _close;
  QLabel* _selectionCount;
};

}  // namespace app
