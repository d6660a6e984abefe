#include "ui/links/link_guard.h"

#include "app_core_kit/fire_and_forget.h"

namespace app {

namespace {
bool opensDirectly(const QString& scheme) {
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

// The text a reader takes for the target: the same address, or the target
// without its "mailto:" or "tel:" or "https://" that a found address gets.
bool labelIsTarget(const QString& label, const QString& target) {
  const QString l = label.trimmed();
  if (l.compare(target, Qt::CaseInsensitive) == 0) return true;
  for (const char* prefix : {"https://", "http://", "mailto:", "tel:"}) {
    const QString p = QString::fromLatin1(prefix);
    if (target.startsWith(p, Qt::CaseInsensitive) && !l.isEmpty() &&
        target.mid(p.size()).compare(l, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}
}  // namespace

LinkOpenPlan planLinkOpen(const QString& target, const QString& label, bool handWritten) {
  LinkOpenPlan plan;
  plan.target = target.trimmed();
  if (plan.target.isEmpty()) return plan;
  // The scheme as the system reads it: letters first, then letters, digits,
  // "+", "-" or "."; none (a path, a UNC name, a bare word) asks.
  const qsizetype colon = plan.target.indexOf(u':');
  QString scheme;
  if (colon > 0) {
    scheme = plan.target.left(colon).toLower();
    const bool valid = scheme[0].isLetter() && std::all_of(scheme.begin(), scheme.end(), [](QChar c) {
      return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'+' || c == u'-' || c == u'.';
    });
    if (!valid) scheme.clear();
  }
  const QUrl url(plan.target, QUrl::StrictMode);
  if (scheme == u"pelorin" && url.isValid()) {
    plan.route = LinkRoute::deepLink;
  } else {
    plan.route = LinkRoute::openExternally;
    plan.ask = !(opensDirectly(scheme) && url.isValid());
  }
  if (handWritten && !labelIsTarget(label, plan.target)) plan.ask = true;
  return plan;
}

LinkGuard& LinkGuard::instance() {
  static LinkGuard guard;
  return guard;
}

QCoro::Task<> LinkGuard::open(QString target, QString label, bool handWritten) {
  const LinkOpenPlan plan = planLinkOpen(target, label, handWritten);
  if (plan.route == LinkRoute::none) co_return;
  if (plan.ask) {
    if (!_ports.confirmOpen) co_return;
    auto asking = _ports.confirmOpen(plan.target);
    const bool yes = co_await std::move(asking);
    if (!yes) co_return;
  }
  const QUrl url(plan.target);
  if (plan.route == LinkRoute::deepLink) {
    if (_ports.openDeepLink) _ports.openDeepLink(url);
  } else if (_ports.openExternally) {
    _ports.openExternally(url);
  }
}

void LinkGuard::tap(const QString& target, const QString& label, bool handWritten) {
  fireAndForget(open(target, label, handWritten), QStringLiteral("LinkGuard/open"));
}

}  // namespace app
