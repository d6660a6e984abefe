#pragma once
// The one guard for links the user taps in message text (bubbles, forward
// cards, the form wizard). Only http, https, mailto and tel open directly;
// "pelorin:" links go to the app's deep-link dispatcher; any other target
// (file:, UNC paths, other protocol handlers, which can start programs), and
// a hand-written link whose text is not its target, first ask with the full
// target shown.

#include <QString>
#include <QUrl>
#include <functional>
#include <qcorotask.h>

namespace app {

enum class LinkRoute { none, openExternally, deepLink };

struct LinkOpenPlan {
  LinkRoute route = LinkRoute::none;
  bool ask = false;  // the user confirms first
  QString target;    // trimmed
};

// What a tap on a link with this target and shown text does.
LinkOpenPlan planLinkOpen(const QString& target, const QString& label = {}, bool handWritten = false);

struct LinkGuardPorts {
  std::function<void(const QUrl& url)> openExternally;
  std::function<void(const QUrl& url)> openDeepLink;
  // Shows the full target and gives true when the user goes on.
  std::function<QCoro::Task<bool>(QString target)> confirmOpen;
};

class LinkGuard {
 public:
  // The application's guard; the program installs its ports at start.
  static LinkGuard& instance();
  void setPorts(LinkGuardPorts ports) { _ports = std::move(ports); }

  // Opens a tapped link as planLinkOpen says; a missing port does nothing.
  QCoro::Task<> open(QString target, QString label = {}, bool handWritten = false);
  // The same, run on without being awaited.
  void tap(const QString& target, const QString& label = {}, bool handWritten = false);

 private:
  LinkGuardPorts _ports;
};

}  // namespace app
