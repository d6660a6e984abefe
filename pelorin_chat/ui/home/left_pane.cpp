#include "ui/home/left_pane.h"

#include "app_ui_kit/sheets.h"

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

LeftPaneHost::LeftPaneHost(QWidget* parent) : kit::Navigator(parent) {
  setObjectName(QStringLiteral("LeftPaneHost"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, &kit::Navigator::routeCountChanged, this, &LeftPaneHost::onRouteCount);
  push(new LeftPaneBaseRoute);
  LeftPane::navigator = this;
}

LeftPaneHost::~LeftPaneHost() {
  if (LeftPane::navigator == this || LeftPane::navigator.isNull()) {
    LeftPane::navigator = nullptr;
    LeftPane::depth.set(0);
  }
}

void LeftPaneHost::onRouteCount(int count) {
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
    delete route;
    return nullptr;
  }
  return target->push(route);
}

}  // namespace app::home
