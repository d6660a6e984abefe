#include "ui/home/chat_pane.h"

#include <QApplication>
#include <algorithm>
#include <QCoreApplication>

#include "app_ui_kit/panels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"

namespace app::home {

namespace {

bool isChatPage(const kit::Route* route) { return route && route->name == QLatin1String(kChatDetailRoute); }

// The pane's first page: the chat wallpaper with the "Select a chat" hint.
class PanePlaceholder : public QWidget {
 public:
  explicit PanePlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatPanePlaceholder"));
    _wallpaper = new ChatWallpaperLayer(this);
    _hint = new kit::EmptyMainPlaceholder(textsFor(this).chatPaneSelectChatHint());
    _hint->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _wallpaper->setGeometry(rect());
    _hint->setGeometry(rect());
  }

 private:
  QWidget* _wallpaper;
  QWidget* _hint;
};

// A page of the pane: shown and gone without a transition.
kit::Route* panePage(const QString& name, const QVariant& argument, kit::WidgetBuilder view) {
  auto* route = new kit::PageRoute(std::move(view));
  route->name = name;
  route->arguments = argument;
  return route;
}

}  // namespace

bool ChatPane::contains(const QWidget* context) {
  return navigator && context && kit::Navigator::maybeOf(context) == navigator.data();
}

bool ChatPane::openChat(const QString& chatId, bool withSource, const kit::WidgetBuilder& chatScreen) {
  ChatPaneHost* nav = navigator.data();
  if (!nav) return false;
  const QString trimmed = chatId.trimmed();
  if (!withSource && !trimmed.isEmpty() && currentChatId.value() == trimmed) {
    // The same chat: the details over it close.
    while (nav->canPop() && !isChatPage(nav->current())) nav->pop();
    return true;
  }
  // The chat becomes the pane's only page (the pages above the first one go
  // before it comes, so the observer never clears the new chat).
  nav->popUntilFirst();
  nav->push(panePage(QString::fromLatin1(kChatDetailRoute), trimmed, chatScreen));
  return true;
}

bool ChatPane::openDetail(QWidget* view, const QVariant& argument) {
  ChatPaneHost* nav = navigator.data();
  if (!nav || !view) return false;
  // An earlier detail goes; the chat (or the placeholder) stays beneath.
  int keep = 0;
  for (int i = 0; i < nav->routes().size(); ++i) {
    if (isChatPage(nav->routes().at(i))) keep = i;
  }
  while (nav->routes().size() > keep + 1) nav->removeRoute(nav->routes().last());
  QPointer<QWidget> shown(view);
  nav->push(panePage(QString::fromLatin1(kPaneDetailRoute), argument, [shown](QWidget* parent) -> QWidget* {
    QWidget* page = shown ? shown.data() : new QWidget;
    page->setParent(parent);
    return page;
  }));
  return true;
}

void ChatPane::closeDetail() {
  ChatPaneHost* nav = navigator.data();
  if (!nav) return;
  while (nav->canPop() && !isChatPage(nav->current())) nav->pop();
}

ChatPaneHost::ChatPaneHost(QWidget* parent) : kit::Navigator(parent) {
  // The chat screen knows it sits in the pane by this name.
  setObjectName(QStringLiteral("ChatPaneNavigator"));
  connect(this, &kit::Navigator::routeCountChanged, this, &ChatPaneHost::observeRoutes);
  push(panePage(QString(), QVariant(), [](QWidget* c) -> QWidget* { return new PanePlaceholder(c); }));
  // A new pane shows nothing yet (the one before may have shown a chat).
  ChatPane::navigator = this;
  ChatPane::currentChatId.set(QString());
  ChatPane::currentDetailArg.set(QVariant());
  QPointer<ChatPaneHost> self(this);
  QMetaObject::invokeMethod(this, [self] {
    if (self && self->isVisible() && ChatPane::onReady) ChatPane::onReady();
  }, Qt::QueuedConnection);
}

ChatPaneHost::~ChatPaneHost() {
  disconnect(this, &kit::Navigator::routeCountChanged, this, &ChatPaneHost::observeRoutes);
  if (ChatPane::navigator == this) ChatPane::navigator = nullptr;
  // After the current event: without a pane, nothing is shown in one.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, [] {
      if (ChatPane::navigator) return;
      ChatPane::currentChatId.set(QString());
      ChatPane::currentDetailArg.set(QVariant());
    }, Qt::QueuedConnection);
  }
}

void ChatPaneHost::observeRoutes() {
  const QList<kit::Route*>& now = routes();
  // Gone first, then new: a chat that replaces the same chat stays marked.
  for (const Seen& seen : std::as_const(_seen)) {
    if (seen.route && now.contains(seen.route.data())) continue;
    if (seen.name == QLatin1String(kChatDetailRoute)) {
      if (ChatPane::currentChatId.value() == seen.arguments.toString().trimmed()) ChatPane::currentChatId.set(QString());
    } else if (seen.name == QLatin1String(kPaneDetailRoute)) {
      if (ChatPane::currentDetailArg.value() == seen.arguments) ChatPane::currentDetailArg.set(QVariant());
    }
  }
  QList<Seen> next;
  for (kit::Route* route : now) {
    const bool known = std::any_of(_seen.begin(), _seen.end(), [route](const Seen& s) { return s.route == route; });
    if (!known) {
      if (route->name == QLatin1String(kChatDetailRoute)) {
        ChatPane::currentChatId.set(route->arguments.toString().trimmed());
      } else if (route->name == QLatin1String(kPaneDetailRoute)) {
        ChatPane::currentDetailArg.set(route->arguments);
      }
    }
    next.append({route, route->name, route->arguments});
  }
  _seen = std::move(next);
}

bool ChatPaneHost::focusNextPrevChild(bool next) {
  // Tab and Shift+Tab go round inside the pane.
  QWidget* start = QApplication::focusWidget();
  if (!start || !isAncestorOf(start)) return kit::Navigator::focusNextPrevChild(next);
  QWidget* w = start;
  for (int guard = 0; guard < 100000; ++guard) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == start) break;
    if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return true;
}

double HomeRailScope::widthOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QVariant width = w->property(kProperty);
    if (width.isValid()) return width.toDouble();
  }
  return 64;
}

bool supportsChatPanes(const QWidget*) { return true; }

}  // namespace app::home
