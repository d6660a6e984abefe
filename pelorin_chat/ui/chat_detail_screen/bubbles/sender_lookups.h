#pragma once
// The member look-ups of group bubbles whose sender has neither a name nor an
// avatar: one look-up per user at a time, none once the member cache has
// recorded the user (even as nobody), and a failed look-up may be tried again
// on a later rebuild. A look-up that found the user asks for a rebuild.

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace app {

class SenderLookups {
 public:
  // Whether the member cache holds the user (its name may be empty).
  using Recorded = std::function<bool(const QString& userId)>;
  using Resolve = std::function<QCoro::Task<bool>(QString userId)>;
  SenderLookups(Recorded recorded, Resolve resolve) : _recorded(std::move(recorded)), _resolve(std::move(resolve)) {}
  ~SenderLookups() { *_alive = false; }

  // A bubble of this sender was built without a name or an avatar.
  void need(const QString& userId);
  bool running(const QString& userId) const { return _running.contains(userId.trimmed()); }
  std::function<void()> onResolved;

 private:
  QCoro::Task<> run(QString userId);
  Recorded _recorded;
  Resolve _resolve;
  QSet<QString> _running;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace app
