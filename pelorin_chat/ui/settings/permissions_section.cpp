/*
 * Shows the state Windows reports for camera, microphone, contacts and notifications as settings
 * rows, and builds the bottom sheets that lead to a Windows settings page after a refusal. Each
 * status cell reads its own state, at construction and when the app resumes, so nothing has to
 * push changes to it. The dialog functions choose an icon, texts and a page and hand them to
 * showPermissionDeniedSheet(), whose task ends once the sheet's route is done. No permission is
 * changed here; the user does that on the system page.
 */
#include "ui/settings/permissions_section.h"

#include <QPainter>
#include <QPointer>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::settings {

namespace {

using desktop::PermissionSettingsPage;
using desktop::WindowsPermissionState;

// Red 46, green 158, blue 91. fromRgb ignores the leading alpha byte and gives an opaque colour.
// Unlike the other two states' colours it doesn't follow the theme.
const QColor kGrantedGreen = QColor::fromRgb(0xFF2E9E5B);

// The sheet's body: icon 64 in the secondary colour, title, message at 16,
// and the full-width "Open settings" button.
QWidget* deniedSheetBody(QWidget* context, kit::Icon icon, const QString& title, const QString& message,
                         PermissionSettingsPage page, bool stayOpenOnAction, const QString& buttonLabel) {
  auto* iconBox = new kit::AppBottomSheetInfoIcon(icon, kit::ListColors::secondary(context), 64);
  iconBox->setObjectName(QStringLiteral("PermissionSheetIcon"));
  auto* titleLabel = new kit::StyledLabel(title, kit::StyledLabel::Role::titleLarge, Qt::AlignHCenter);
  titleLabel->setObjectName(QStringLiteral("PermissionSheetTitle"));
  // The messages' empty line: line separators, which the label's layout breaks at.
  QString lines = message;
  lines.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  auto* messageLabel = new kit::StyledLabel(lines, kit::StyledLabel::Role::custom, Qt::AlignHCenter);
  messageLabel->setObjectName(QStringLiteral("PermissionSheetMessage"));
  // The style is given as a function of the widget, so the base text style comes from the label's
  // own theme; only size and weight are fixed here.
  messageLabel->setStyle([](const QWidget* w) {
    return kit::ThemeData::of(w).text.bodyLarge.withSize(16).withWeight(400);
  });
  auto* button = new kit::PrimaryButton(kit::PrimaryButton::Options{buttonLabel, kit::Icon::settings, {}, Qt::white, QMargins()});
  button->setObjectName(QStringLiteral("PermissionSheetOpenSettings"));
  button->setMinimumHeight(48);
  QWidget* body = kit::column({iconBox, kit::gap(16), titleLabel, kit::gap(12), messageLabel, kit::gap(24), button, kit::gap(8)}, 0,
                              QMargins(16, 8, 16, 8));
  QPointer<QWidget> guard(button);
  // Unless the sheet is to stay open, its route is closed before the settings page is opened. The
  // guard covers a button that is already gone, and the page is captured by value, so opening it
  // needs no widget.
  button->setOnPressed([guard, page, stayOpenOnAction] {
    if (!stayOpenOnAction && guard) kit::closeRoute(guard);
    desktop::openPermissionSettings(page);
  });
  // No margins here, because the column above already brings its own 16 at the sides and 8 at top
  // and bottom.
  return new kit::AppBottomSheetBody(body, QMargins());
}

}  // namespace

WindowsPermissionStatus::WindowsPermissionStatus(QString permission, QWidget* parent)
    : QWidget(parent), _permission(std::move(permission)) {
  setObjectName(QStringLiteral("WindowsPermissionStatus"));
  // Read once before connecting, since the signal reports only later changes and the cell needs a
  // state for its first layout.
  read();
  // Read again whenever the user comes back (a change in the Windows
  // Settings app shows at once); the connection goes with the cell.
  connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, this, [this](kit::LifecycleState state) {
    if (state == kit::LifecycleState::resumed) read();
  });
}

// Notifications have a status query of their own; any other name is passed on as the consent to
// look up, such as "webcam". The state decides the text and so the width, which is why the layout
// is told with updateGeometry() as well as a repaint being requested.
void WindowsPermissionStatus::read() {
  _state = _permission == QLatin1String("notifications") ? desktop::windowsNotificationsStatus()
                                                         : desktop::windowsConsentStatus(_permission);
  updateGeometry();
  update();
}

// Looked up at each call instead of being stored, so sizeHint() and paintEvent() work from the
// same state and the texts in force. The empty string after the switch is reached only by a value
// outside the three states.
QString WindowsPermissionStatus::text() const {
  const AppLocalizations l10n = textsFor(this);
  switch (_state) {
    case WindowsPermissionState::granted: return l10n.permissionGranted();
    case WindowsPermissionState::denied: return l10n.permissionDenied();
    case WindowsPermissionState::notDetermined: return l10n.permissionNotRequested();
  }
  return QString();
}

QColor WindowsPermissionStatus::color() const {
  switch (_state) {
    case WindowsPermissionState::granted: return kGrantedGreen;
    case WindowsPermissionState::denied: return kit::ThemeData::of(this).colors.error;
    case WindowsPermissionState::notDetermined: return kit::ListColors::secondary(this);
  }
  return QColor();
}

// Measures with the same bodyMedium style that paintEvent() draws with; if the two differ, the
// text can be cut off. Fractions round up and the width gets 2 extra pixels: a text 60.3 wide in
// size 14 gives 63 by 21.
QSize WindowsPermissionStatus::sizeHint() const {
  const kit::TextStyle style = kit::ThemeData::of(this).text.bodyMedium;
  return QSize(int(std::ceil(kit::textWidth(text(), style))) + 2, int(std::ceil(style.size * 1.5)));
}

void WindowsPermissionStatus::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The colour is resolved while painting, so a repaint after a theme change picks up the new one.
  kit::paintText(p, rect(), text(), kit::ThemeData::of(this).text.bodyMedium.withColor(color()),
                 Qt::AlignRight | Qt::AlignVCenter);
}

// Returns the rows and dividers in display order, created without a parent, so the caller has to
// place them in a layout or otherwise take ownership.
QList<QWidget*> permissionsItems(QWidget* context) {
  const AppLocalizations l10n = textsFor(context);
  struct Row {
    QString title;
    kit::Icon icon;
    const char* permission;
    PermissionSettingsPage page;
  };
  // The permission string does two jobs, choosing the status query and ending the row's object
  // name, so changing it affects both. The page a tap opens is set separately and has to be kept
  // matching.
  const Row rows[] = {
      {l10n.camera(), kit::Icon::camera, "webcam", PermissionSettingsPage::webcam},
      {l10n.microphone(), kit::Icon::mic, "microphone", PermissionSettingsPage::microphone},
      {l10n.contacts(), kit::Icon::person, "contacts", PermissionSettingsPage::contacts},
      {l10n.notifications(), kit::Icon::bell, "notifications", PermissionSettingsPage::notifications},
  };
  QList<QWidget*> items;
  for (const Row& row : rows) {
    kit::SettingsListRow::Options o;
    o.title = row.title;
    o.icon = row.icon;
    o.trailing = new WindowsPermissionStatus(QString::fromLatin1(row.permission));
    o.showChevron = true;
    // Copied out of the row because the array is local and is gone by the time the user taps.
    const PermissionSettingsPage page = row.page;
    o.onTap = [page] { desktop::openPermissionSettings(page); };
    // A divider goes before each row except the first, so the four rows give seven items and none
    // stands at either end.
    if (!items.isEmpty()) items << new kit::SettingsDivider;
    auto* widget = new kit::SettingsListRow(o);
    widget->setObjectName(QStringLiteral("PermissionRow-") + QString::fromLatin1(row.permission));
    items << widget;
  }
  return items;
}

// The icon, texts and page are taken by value, so the coroutine's frame owns them for as long as
// the sheet is open. Without a context it finishes at once and shows nothing.
QCoro::Task<> showPermissionDeniedSheet(QWidget* context, kit::Icon icon, QString title, QString message,
                                        desktop::PermissionSettingsPage page, bool stayOpenOnAction) {
  if (!context) co_return;
  // The button's label is read from the calling widget before the sheet opens, then copied into
  // the builder with the other values.
  const QString label = textsFor(context).openSettings();
  kit::Route* route = kit::openAppBottomSheet(
      context,
      [icon, title, message, page, stayOpenOnAction, label](QWidget* sheetContext) -> QWidget* {
        return deniedSheetBody(sheetContext, icon, title, message, page, stayOpenOnAction, label);
      },
      kit::AppSheetOptions{});
  // The task finishes with the route, not with the button press: when the sheet stays open on
  // action, the caller goes on waiting after the settings page has opened.
  QCoro::Task<> closing = kit::awaitRouteDone(route);
  co_await std::move(closing);
}

// Not a coroutine itself: it reads the texts at once and returns the sheet's task, so awaiting it
// means waiting for the sheet to close. The dialogs below that simply return a task work the same
// way.
QCoro::Task<> showCameraForCallPermissionDialog(QWidget* context) {
  const AppLocalizations l10n = textsFor(context);
  return showPermissionDeniedSheet(context, kit::Icon::camera, l10n.cameraAccessTitle(), l10n.cameraForCallMessage(),
                                   PermissionSettingsPage::webcam);
}

QCoro::Task<> showMicrophonePermissionDialog(QWidget* context) {
  const AppLocalizations l10n = textsFor(context);
  return showPermissionDeniedSheet(context, kit::Icon::mic, l10n.microphoneAccessTitle(), l10n.microphoneAccessMessage(),
                                   PermissionSettingsPage::microphone);
}

QCoro::Task<> showCameraMicrophonePermissionDialog(QWidget* context) {
  const AppLocalizations l10n = textsFor(context);
  // The kit has no video-camera glyph: its film icon stands for it.
  return showPermissionDeniedSheet(context, kit::Icon::videocam, l10n.cameraAndMicTitle(), l10n.cameraAndMicMessage(),
                                   PermissionSettingsPage::webcam);
}

// For callers with their own explanation: only the message varies, while icon, title and page are
// those of the camera.
QCoro::Task<> showCameraPermissionDialog(QWidget* context, QString message) {
  return showPermissionDeniedSheet(context, kit::Icon::camera, textsFor(context).cameraAccessTitle(), std::move(message),
                                   PermissionSettingsPage::webcam);
}

QCoro::Task<> showCameraCapturePermissionDialog(QWidget* context) {
  const AppLocalizations l10n = textsFor(context);
  return showPermissionDeniedSheet(context, kit::Icon::camera, l10n.cameraAccessTitle(), l10n.cameraCaptureAccessMessage(),
                                   PermissionSettingsPage::webcam);
}

// The caller decides whether the sheet survives the button press, for instance to leave the terms
// readable after the settings page opens.
QCoro::Task<> showFaceCameraPermissionDialog(QWidget* context, bool stayOpenOnAction) {
  const AppLocalizations l10n = textsFor(context);
  return showPermissionDeniedSheet(context, kit::Icon::camera, l10n.faceCameraAccessDenied(), l10n.faceCameraTerms(),
                                   PermissionSettingsPage::webcam, stayOpenOnAction);
}

// Turns the result of a media permission request into the matching sheet and waits until it
// closes. A granted result shows nothing and completes straight away, so callers can pass any
// result without testing it first.
QCoro::Task<> showMediaPermissionDeniedDialog(QWidget* context, kit::MediaPermissionResult result) {
  switch (result) {
    case kit::MediaPermissionResult::granted: break;
    case kit::MediaPermissionResult::cameraDenied: {
      QCoro::Task<> sheet = showCameraForCallPermissionDialog(context);
      co_await std::move(sheet);
      break;
    }
    case kit::MediaPermissionResult::microphoneDenied: {
      QCoro::Task<> sheet = showMicrophonePermissionDialog(context);
      co_await std::move(sheet);
      break;
    }
    // Both refusals share one sheet, so the user isn't shown two in a row; its button leads to the
    // camera page.
    case kit::MediaPermissionResult::bothDenied: {
      QCoro::Task<> sheet = showCameraMicrophonePermissionDialog(context);
      co_await std::move(sheet);
      break;
    }
  }
}

}  // namespace app::settings
