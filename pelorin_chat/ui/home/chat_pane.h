#pragma once
// The chat pane of the wide home layout: a navigator of its own whose first
// page is the "Select a chat" placeholder. A chat shows as a page named
// "chat-detail" (its argument the chat id), any other screen (settings
// sections, the profile, in-pane screens) as a page named "paneDetail" over
// the chat. Pages come and go without transitions. The pane's observer keeps
// the shown chat and detail argument for the rest of the application.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "app_core_kit/observable.h"
#include "app_ui_kit/navigator.h"

namespace app {

inline constexpr char kChatDetailRoute[] = "chat-detail";
inline constexpr char kPaneDetailRoute[] = "paneDetail";

namespace home {

class ChatPaneHost;

struct ChatPane {
  // The pane's navigator while its host exists (the wide layout only).
  static inline QPointer<ChatPaneHost> navigator;
  // The chat the pane shows; empty for none.
  static inline Observable<QString> currentChatId{QString()};
  // The argument of the "paneDetail" page the pane shows; invalid for none.
  static inline Observable<QVariant> currentDetailArg{QVariant()};
  // Called once after a pane host's first frame; the home sets it while shown.
  static inline std::function<void()> onReady;

  static bool isActive() { return !navigator.isNull(); }
  // The pane's navigator is the nearest navigator of the context.
  static bool contains(const QWidget* context);
  // Shows the chat in the pane: the same chat without a source only closes
  // the details over it; else the screen made by `chatScreen` becomes the
  // pane's only page. False without a pane.
  static bool openChat(const QString& chatId, bool withSource, const kit::WidgetBuilder& chatScreen);
  // Shows the view as the pane's only detail, over its chat when one is
  // shown; the pane owns it. False without a pane (the view is not taken).
  static bool openDetail(QWidget* view, const QVariant& argument = QVariant());
  // Back to the chat (or the placeholder).
  static void closeDetail();
};

class ChatPaneHost : public kit::Navigator {
  Q_OBJECT
 public:
  explicit ChatPaneHost(QWidget* parent = nullptr);
  ~ChatPaneHost() override;

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  void observeRoutes();
  struct Seen {
    QPointer<kit::Route> route;
    QString name;
    QVariant arguments;
  };
  QList<Seen> _seen;
};

// Carries the rail's width for the chat pane inside it.
struct HomeRailScope {
  static inline const char* kProperty = "pelorinHomeRailWidth";
  static void mark(QWidget* scope, double railWidth) { scope->setProperty(kProperty, railWidth); }
  // The nearest scope's rail width, else 64.
  static double widthOf(const QWidget* context);
};

// The panes are offered on this platform (the home lays them out from 600 px).
bool supportsChatPanes(const QWidget* context);

}  // namespace home
}  // namespace app
