/*
 * Answers what the user has permitted, opens settings pages and decides how a link leaves the
 * program. The platform work sits behind replaceable functions: readers for the permission states,
 * a launcher for the settings pages and ports for links. openLinkExternally first gets a route
 * from planExternalLink, which has no side effects, and then calls the port for that route.
 */
#include "services/desktop/windows_permissions.h"

#include <QDebug>

#include "app_core_kit/text_exception.h"
#include "app_log_kit/app_log.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::desktop {

// The platform's readers are built on the first call. Callers get a reference to the one shared
// object, so a reader replaced through it serves later status calls too.
PermissionReaders& permissionReaders() {
  static PermissionReaders readers = PermissionReaders::platform();
  return readers;
}

WindowsPermissionState windowsConsentStatus(const QString& capability) {
  const auto& read = permissionReaders().consent;
  // An unset reader counts as granted, here and for notifications.
  return read ? read(capability) : WindowsPermissionState::granted;
}

WindowsPermissionState windowsNotificationsStatus() {
  const auto& read = permissionReaders().notifications;
  return read ? read() : WindowsPermissionState::granted;
}

QString permissionSettingsUri(PermissionSettingsPage page) {
  switch (page) {
    case PermissionSettingsPage::webcam: return QStringLiteral("ms-settings:privacy-webcam");
    case PermissionSettingsPage::microphone: return QStringLiteral("ms-settings:privacy-microphone");
    case PermissionSettingsPage::contacts: return QStringLiteral("ms-settings:privacy-contacts");
    case PermissionSettingsPage::notifications: return QStringLiteral("ms-settings:notifications");
  }
  return QString();
}

void openPermissionSettings(PermissionSettingsPage page) {
  try {
    const PermissionSettingsLauncher& launch = permissionSettingsLauncher();
    // Thrown so that a missing launcher ends in the same debug line as a failing one; the caller
    // learns of neither.
    if (!launch) throw std::runtime_error("no settings launcher");
    launch(page);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[PermissionDialogs] _openPermissionSettings launchUrl error: " + QString::fromUtf8(e.what());
  }
}

ExternalLinkPlan planExternalLink(const QString& link) {
  const QString text = link.trimmed();
  // UNC paths (\\server\share, //server/share) never open.
  if (text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("//"))) return {};
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  // A one-letter scheme is a drive letter (C:\...): a local path.
  if (scheme == QLatin1String("file") || scheme.size() == 1) return {};
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
      scheme == QLatin1String("tel")) {
    return {ExternalLinkRoute::open, url};
  }
  return {ExternalLinkRoute::guard, url};
}

// The ports start unset, so openLinkExternally tests each one before calling it.
ExternalLinkPorts& externalLinkPorts() {
  static ExternalLinkPorts ports;
  return ports;
}

namespace {

// A link as the log keeps it: its scheme and host. Its path, query and user
// part can carry capabilities (room invitations, sign-in codes) or a local
// file's name.
QString linkForLog(const QString& link) {
  const QUrl url(link);
  if (url.scheme().isEmpty()) return QStringLiteral("[redacted]");
  const QString kept = url.scheme() + QStringLiteral("://") + url.host();
  const bool more = !url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty();
  return more ? kept + QStringLiteral("/[redacted]") : kept;
}

}  // namespace

// Both parameters are held by value because the coroutine may wait on the guard, and the widget
// can be destroyed meanwhile.
QCoro::Task<> openLinkExternally(QPointer<QWidget> context, QString link) {
  const ExternalLinkPlan plan = planExternalLink(link);
  const ExternalLinkPorts& ports = externalLinkPorts();
  bool opened = false;
  try {
    switch (plan.route) {
      case ExternalLinkRoute::open:
        if (!ports.openUrl) throw std::runtime_error("no system handler");
        opened = ports.openUrl(plan.url);
        break;
      case ExternalLinkRoute::guard: {
        if (!ports.guardOpen) throw std::runtime_error("no link guard");
        QCoro::Task<> guarded = ports.guardOpen(plan.url.toString());
        co_await std::move(guarded);
        opened = true;  // the guard asked; what the user chose is theirs
        break;
      }
      case ExternalLinkRoute::refuse:
        appLog(LogLabel::app, QStringLiteral("openLinkExternally"), QStringLiteral("refused: ") + linkForLog(link));
        break;
    }
  } catch (const std::exception& e) {
    appLog(LogLabel::app, QStringLiteral("openLinkExternally"),
           QStringLiteral("launchUrl(") + linkForLog(link) + QStringLiteral(") failed: ") + QString::fromUtf8(e.what()));
  }
  // Refusals, exceptions and a handler that returned false all arrive here with opened still
  // false. The context is tested after the wait, when it may have become null.
  if (opened || !context || !ports.toast) co_return;
  ports.toast(context, textsFor(context).linkOpenFailed());
}

QCoro::Task<> ShareDonation::donateAfterSend(QString, QString) { co_return; }

void detectEcosystem() { throw TextError(QStringLiteral("Unsupported ecosystem!")); }

QCoro::Task<QString> apiOsName() { co_return QStringLiteral("windows"); }

}  // namespace app::desktop
