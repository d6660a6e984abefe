#pragma once
// The blocked users of the signed-in account: the list the server keeps
// (GetBlockedUserList), refreshed after every block and unblock, and the
// three actions on a user (block, unblock, report). A failed fetch, by a
// thrown failure or a refusing result code, is a failed state with its text:
// the screen offers a retry and the user sheet treats the block status as
// unknown, never as "not blocked".

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "vc_app_api/vc_app_api.h"

namespace app::people {

struct BlockedUsersState {
  enum class Phase { loading, failed, loaded };
  Phase phase = Phase::loading;
  QList<vcapp::UserInfo> users;
  QSet<QString> blockedIds;  // non-empty ids of the users
  QString error;             // the failure's text

  // True or false once loaded; none while loading or after a failure.
  std::optional<bool> isBlocked(const QString& userId) const;
};

struct BlockActionResult {
  std::optional<QString> error;                 // none on success
  std::optional<vcapp::ResultMessage> message;  // the server's message, shown after success
};

class BlockedUsersNotifier : public QObject {
  Q_OBJECT
 public:
  struct Deps {
    vcapp::VcAppApi* api = nullptr;
    Observable<bool>* signedIn = nullptr;
    // The localized text of a refusing result code.
    std::function<QCoro::Task<QString>(int code)> errorTextForCode;
  };
  explicit BlockedUsersNotifier(Deps deps, QObject* parent = nullptr);
  ~BlockedUsersNotifier() override;

  const BlockedUsersState& state() const { return _state; }
  // The first fetch, once (screens call it when they show the state).
  void ensureStarted();
  // Fetches the list again (signed out: the empty list, no request).
  QCoro::Task<> refresh();
  QCoro::Task<BlockActionResult> blockUser(QString userId);
  QCoro::Task<BlockActionResult> unblockUser(QString userId);
  // A success does not refresh the list.
  QCoro::Task<BlockActionResult> reportUser(QString userId, QString report, QString email);

 signals:
  void changed();

 private:
  void setState(BlockedUsersState state);
  Deps _deps;
  BlockedUsersState _state;
  quint64 _generation = 0;  // one per refresh; older answers are dropped
  int _signedInListener = 0;
  bool _started = false;
};

}  // namespace app::people
