#pragma once
// The permissions section: one row per right (camera, microphone, contacts,
// notifications) with its current state, read again on every return to the
// foreground; a tap opens the matching Windows Settings page. The permission
// sheets that calls, face verification and camera capture show when the
// camera or microphone is refused.

#include <QList>
#include <QString>
#include <QWidget>
#include <qcorotask.h>

#include "app_ui_kit/feedback.h"
#include "app_ui_kit/paint.h"
#include "services/desktop/windows_permissions.h"

namespace app::settings {

// The status cell at the end of a permission row.
class WindowsPermissionStatus : public QWidget {
  Q_OBJECT
 public:
  // "webcam", "microphone", "contacts" or "notifications".
  explicit WindowsPermissionStatus(QString permission, QWidget* parent = nullptr);
  desktop::WindowsPermissionState state() const { return _state; }
  QString text() const;
  QColor color() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void read();
  QString _permission;
  desktop::WindowsPermissionState _state = desktop::WindowsPermissionState::granted;
};

// The section's four rows, in order.
QList<QWidget*> permissionsItems(QWidget* context);

// The common sheet: icon, title, message and "Open settings", which closes
// the sheet (unless stayOpenOnAction) and opens the page. Completes when the
// sheet has closed.
QCoro::Task<> showPermissionDeniedSheet(QWidget* context, kit::Icon icon, QString title, QString message,
                                        desktop::PermissionSettingsPage page, bool stayOpenOnAction = false);

QCoro::Task<> showMediaPermissionDeniedDialog(QWidget* context, kit::MediaPermissionResult result);
QCoro::Task<> showCameraForCallPermissionDialog(QWidget* context);
QCoro::Task<> showMicrophonePermissionDialog(QWidget* context);
QCoro::Task<> showCameraMicrophonePermissionDialog(QWidget* context);
QCoro::Task<> showCameraPermissionDialog(QWidget* context, QString message);
QCoro::Task<> showCameraCapturePermissionDialog(QWidget* context);
QCoro::Task<> showFaceCameraPermissionDialog(QWidget* context, bool stayOpenOnAction = false);

}  // namespace app::settings
