/*
 * Keeps the shared LeftPane pointer and depth in step with the living LeftPaneHost, and uses them
 * to choose where routes and sheets open. A change in the route count updates both the depth and
 * whether the pane takes the pointer. Without a host, pushes and sheets fall back to the caller's
 * own surroundings.
 */
#include "ui/home/left_pane.h"

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/sheets.h"
#include "ui/home/chat_pane.h"

namespace app::home {

namespace {

// The base page: empty and see-through, so the list column shows.
class LeftPaneBaseRoute : public kit::Route {
 public:
  bool opaque() const override { return false; }

 protected:
  QWidget* buildView(kit::Navigator*) override {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("LeftPaneBase"));
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
  }
};

}  // namespace

void LeftPane::popToRoot() {
  if (navigator && depth.value() > 0) navigator->popUntilFirst();
}

bool LeftPane::maybePop() {
  if (!navigator || depth.value() <= 0) return false;
  navigator->maybePop();
  return true;
}

LeftPaneHost::LeftPaneHost(QWidget* parent) : kit::Navigator(parent) {
  setObjectName(QStringLiteral("LeftPaneHost"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, &kit::Navigator::routeCountChanged, this, &LeftPaneHost::onRouteCount);
  push(new LeftPaneBaseRoute);
  // Set last, so a count reported while the base page is pushed does not touch the shared depth.
  LeftPane::navigator = this;
}

LeftPaneHost::~LeftPaneHost() {
  // If a newer host has taken over the pointer, its pointer and depth must survive this
  // destructor.
  if (LeftPane::navigator == this || LeftPane::navigator.isNull()) {
    LeftPane::navigator = nullptr;
    LeftPane::depth.set(0);
  }
}

void LeftPaneHost::onRouteCount(int count) {
  // The count includes the base page: three routes mean depth 2.
  const int depth = std::max(0, count - 1);
  // Below one page the list underneath takes the pointer.
  setAttribute(Qt::WA_TransparentForMouseEvents, depth < 1);
  if (LeftPane::navigator == this) LeftPane::depth.set(depth);
}

bool LeftPaneScope::isIn(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (w->property(kProperty).toBool()) return true;
  }
  return false;
}

kit::Route* pushInLeftPane(QWidget* context, kit::Route* route) {
  kit::Navigator* target = nullptr;
  if (QWidget* sheetHost = kit::CenteredSheetScope::sheetHostContextOf(context)) target = kit::Navigator::maybeOf(sheetHost);
  if (!target) target = LeftPane::navigator.data();
  if (!target) target = kit::Navigator::maybeOf(context);
  if (!target) {
    // The route is taken over even on failure, so a caller that gets null must not use it again.
    delete route;
    return nullptr;
  }
  return target->push(route);
}

QWidget* sheetHostContext(QWidget* context) {
  kit::Navigator* left = LeftPane::navigator.data();
  if (!left || !context) return context;
  if (LeftPaneScope::isIn(context)) return left;
  if (ChatPane::contains(context)) return context;
  const kit::Route* route = kit::Route::of(context);
  const kit::Navigator* nav = route ? route->navigator() : nullptr;
  // The first route of a navigator is taken for the home page itself. The chat pane has to be
  // ruled out before this test, or its widgets could match too.
  if (nav && !nav->routes().isEmpty() && nav->routes().first() == route) return left;
  return context;
}

void installPaneSheetPolicy() {
  kit::DesktopLayout::setSheetHostContext([](QWidget* context) { return sheetHostContext(context); });
  kit::DesktopLayout::setOpenPaneDetail([](QWidget* screen) { return ChatPane::openDetail(screen); });
}

double chatContentWidth(const QWidget* context) {
  // A null context counts as a window width of 0.
  const double window = context && context->window() ? context->window()->width() : 0;
  if (!ChatPane::contains(context)) return window;
  return chatPaneContentWidth(window, HomeRailScope::widthOf(context), HomeSlots::listWidth.value());
}

}  // namespace app::home
