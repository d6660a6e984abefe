#pragma once
// The application's sheet policy and screen presentation: from where the
// caller sits in the desktop layout, a popup menu at the pointer, a sheet in
// the centred-sheet host, a centred dialog over the window (two-pane layout),
// a modal bottom sheet, the chat pane's detail, or a full-screen page.

#include <functional>

#include "app_ui_kit/standard_sheets.h"

namespace kit {

// What the application's home screen tells the policy about its layout.
struct DesktopLayout {
  // True while the left pane's navigator lives (two-pane home).
  static bool leftPaneActive();
  static void setLeftPaneActive(std::function<bool()> probe);
  // The context that should host a bottom sheet (the chat pane's rule); the context itself by default.
  static QWidget* sheetHostContext(QWidget* context);
  static void setSheetHostContext(std::function<QWidget*(QWidget*)> resolver);
  // Makes the screen the only detail route of the chat pane; false without a pane.
  static bool openPaneDetail(QWidget* screen);
  static void setOpenPaneDetail(std::function<bool(QWidget*)> opener);
  static void reset();
};

struct AppSheetOptions {
  std::optional<SheetAnchor> anchor;
  std::optional<bool> enableDrag;  // nothing: follows isDismissible
  bool isDismissible = true;
  bool isScrollControlled = true;
};
Route* openAppBottomSheet(QWidget* context, const WidgetBuilder& builder, const AppSheetOptions& options);
template <class T>
QCoro::Task<std::optional<T>> showAppBottomSheet(QWidget* context, WidgetBuilder builder, AppSheetOptions options) {
  return awaitRouteAs<T>(openAppBottomSheet(context, builder, options));
}

// The application's confirmation: true confirm (Enter), false cancel (Escape), nothing dismissed.
Route* openAppConfirmSheet(QWidget* context, const AppBottomSheetConfirm& confirm);
Route* openYesNoSheet(QWidget* context, const QString& yes, const QString& no, const QString& title = QString(),
                      const QString& message = QString(), Icon icon = Icon::none,
                      std::optional<QColor> confirmColor = std::nullopt);
Route* openAppSingleChoiceSheet(QWidget* context, const QList<ChoiceItem>& items, std::optional<QVariant> selected,
                                const QString& title, const QString& searchHint);
Route* openRadioPickerSheet(QWidget* context, const QVariant& selected, const QList<ChoiceItem>& options);
Route* openComingSoonBottomSheet(QWidget* context, const QString& comingSoon, const QString& closeLabel);

enum class ScreenPresentation { inPane, fullscreen, popup };
// Returns the route of the screen, or nothing when it went into the chat pane.
Route* openAppScreen(QWidget* context, const WidgetBuilder& screen, ScreenPresentation presentation = ScreenPresentation::popup,
                     const QString& routeName = QString(), const QVariant& routeArguments = QVariant());

}  // namespace kit
