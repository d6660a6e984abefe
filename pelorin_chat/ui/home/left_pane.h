#pragma once
// The left pane of the wide home layout: a transparent navigator laid over
// the list column, for searches and sheets that cover the list only. Its base
// page is an empty see-through page, and while nothing is above it the
// navigator lets every pointer event through to the list underneath.

#include <QPointer>
#include <QWidget>

#include "app_core_kit/observable.h"
#include "app_ui_kit/navigator.h"

namespace app::home {

struct LeftPane {
  // The left pane's navigator while its host exists.
  static inline QPointer<kit::Navigator> navigator;
  // The pages above the base page.
  static inline Observable<int> depth{0};

  static bool isActive() { return !navigator.isNull(); }
  // Pops the left pane to its base page when something is above it.
  static void popToRoot();
  // Pops the top page when something is above the base page; whether it did.
  static bool maybePop();
};

class LeftPaneHost : public kit::Navigator {
  Q_OBJECT
 public:
  explicit LeftPaneHost(QWidget* parent = nullptr);
  ~LeftPaneHost() override;

 private:
  void onRouteCount(int count);
};

// Marks the list column: a widget inside it gets sheets over the list only.
struct LeftPaneScope {
  static inline const char* kProperty = "pelorinLeftPaneScope";
  static void mark(QWidget* listColumn) { listColumn->setProperty(kProperty, true); }
  static bool isIn(const QWidget* context);
};

// Pushes the route on the host of an open centred sheet around the context,
// else on the left pane, else on the context's nearest navigator; the route
// (owned by its navigator), or none when there is no navigator at all.
kit::Route* pushInLeftPane(QWidget* context, kit::Route* route);

// Where sheets for the context open: over the list column (the left pane)
// for a widget in the list column or on the home page itself (the rail),
// else the context itself (the chat pane handles its own).
QWidget* sheetHostContext(QWidget* context);

// Tells the application's sheet policy about the panes: sheets open on the
// navigator of `sheetHostContext`, in-pane screens go to the chat pane.
void installPaneSheetPolicy();

// The width chat content gets: the window's, or inside the home's chat pane
// what the pane leaves (at least 320).
double chatContentWidth(const QWidget* context);

}  // namespace app::home
