#pragma once
// The chat search: a search field over all chats, worked with the mouse or
// with the arrow keys (both wrap) and Enter. The screen closes its route with
// the chosen chat's id, or with nothing when left by the back button.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "models/chat.h"
#include "state/app_state.h"

class QKeyEvent;
class QLabel;
class QPropertyAnimation;

namespace kit {
class CompactIconButton;
}

namespace app::home {

class AppBarSearchField;
class ChatListView;

struct ChatSearchServices {
  std::function<AppState()> state;
  std::function<void(QObject* receiver, std::function<void()> changed)> onStateChanged;
  std::function<QString(qint64 internalId, std::function<void()> arrived)> typerNameByInternalId;  // optional
};

// The lower-cased title and subtitle of each chat, kept while the chat's
// record stays the same (a keystroke compares only).
class ChatSearchTexts {
 public:
  struct Texts {
    std::optional<Chat> chat;
    QString title;
    QString subtitle;
  };
  const Texts& of(const Chat& chat, const std::function<QString(const Chat&)>& subtitleOf);
  int computations() const { return _computations; }

 private:
  QHash<QString, Texts> _texts;
  int _computations = 0;
};

// The chats, in their order, whose title holds the query (trimmed, case
// ignored) or else whose list subtitle does; a blank query keeps them all.
QList<Chat> filterChatsForSearch(const QList<Chat>& chats, const QString& query, ChatSearchTexts& texts,
                                 const std::function<QString(const Chat&)>& subtitleOf);

class ChatSearchScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kScrollMs = 120;

  explicit ChatSearchScreen(ChatSearchServices services, QWidget* parent = nullptr);
  ~ChatSearchScreen() override;

  // For tests.
  AppBarSearchField* field() const { return _field; }
  ChatListView* list() const { return _list; }
  QLabel* nothingFoundLabel() const { return _empty; }
  kit::CompactIconButton* backButton() const { return _back; }
  const QList<Chat>& shown() const { return _shown; }
  int activeIndex() const { return _active; }
  // The row that Enter takes: the active index clamped to the list; -1 when empty.
  int activeRow() const;
  const ChatSearchTexts& searchTexts() const { return _texts; }
  // The height of one row with its separator, as the list lays it out (72 + 1 in the default mode).
  int rowExtent() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void onTextChanged(const QString& text);
  // Arrow Down / Up and Enter in the field; true when the key was handled.
  bool handleSearchKey(QKeyEvent* event);
  void ensureActiveVisible();
  void choose(int row);

  ChatSearchServices _services;
  AppState _state;
  QString _query;
  int _active = 0;
  ChatSearchTexts _texts;
  QList<Chat> _shown;
  kit::CompactIconButton* _back;
  AppBarSearchField* _field;
  ChatListView* _list;
  QLabel* _empty;
  QPointer<QPropertyAnimation> _scroll;
};

// Opens the chat search in the left pane of the context's home (a page of
// its own in the narrow layout); completes with the chosen chat's id, or none.
QCoro::Task<std::optional<QString>> runChatSearch(QWidget* context, ChatSearchServices services);

}  // namespace app::home
