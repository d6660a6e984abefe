#pragma once
// The sheet a group chat's call menu opens: the group's other members with a
// check box each, the members left out last time unticked (remembered per
// group, saved only when a call starts), names from the address book, the
// resolved-member cache and FindUser, and the call button, which starts the
// outgoing call with the ticked members and is disabled while a call is live.
// It closes itself when the group disappears.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "app_ui_kit/buttons.h"
#include "legacy/vc_app_api/vc_app_replies.h"
#include "models/app_data.h"

class QVBoxLayout;

namespace kit {
class AsyncAvatar;
}

namespace app {

// What the sheet reaches; the program installs the controller's.
struct GroupCallPickerPorts {
  std::function<AppData()> data;
  // Calls back after each new application state while the receiver lives.
  std::function<void(QObject* receiver, std::function<void()> changed)> onStateChanged;
  std::function<QSet<QString>(const QString& chatId)> excludedFor;
  std::function<QCoro::Task<>(QString chatId, QSet<QString> memberIds)> setExcluded;
  std::function<QCoro::Task<vcapp::FindUserResponse>(QString userId)> findUser;
  // No call is live (none: always).
  Observable<bool>* callsAllowed = nullptr;
  std::function<QCoro::Task<>(QWidget* context, bool audioOnly, QString avatarUrl, QString title, QStringList targets,
                              std::optional<QString> subtitle)>
      showOutgoing;

  static GroupCallPickerPorts& installed();
};

class PickerMemberTile : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString memberId;
    std::optional<PelorinContact> contact;
    bool online = false;
    bool owner = false;
    bool selected = false;
  };
  PickerMemberTile(Inputs inputs, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  const Inputs& inputs() const { return _in; }
  QString shownName() const;
  QString shownAvatar() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QCoro::Task<> fetchName();
  void maybeResolve();
  Inputs _in;
  std::function<void(bool)> _onChanged;
  kit::AsyncAvatar* _avatar = nullptr;
};

class GroupCallPickerSheet : public QWidget {
  Q_OBJECT
 public:
  GroupCallPickerSheet(bool audioOnly, QString chatId, QWidget* parent = nullptr);
  ~GroupCallPickerSheet() override;

  // The members listed (without the own account) and those ticked, in order.
  const QStringList& candidates() const { return _candidates; }
  QStringList selected() const;
  const QSet<QString>& excluded() const { return _excluded; }
  QString sectionTitle() const;
  QList<PickerMemberTile*> tiles() const { return _tiles; }
  kit::PrimaryButton* callButton() const { return _callButton; }
  bool chatFound() const { return _chatFound; }
  // Ticks or unticks a member (as its check box does).
  void setMemberSelected(const QString& memberId, bool selected);
  QCoro::Task<> onCallPressed();
  QSize sizeHint() const override;

  // The subtitle of the call: the chosen members' names joined by ", ".
  static QString displayNameFor(const AppData& data, const QString& memberId);

 private:
  void rebuild();
  void clearContent();
  std::optional<Chat> findChat(const AppData& data) const;

  const bool _audioOnly;
  const QString _chatId;
  QSet<QString> _excluded;
  bool _stickyLoaded = false;
  bool _chatSeen = false;
  bool _chatFound = false;
  QStringList _candidates;
  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
  QList<PickerMemberTile*> _tiles;
  QPointer<kit::PrimaryButton> _callButton;
  Observable<bool> _callLive{false};
  int _allowedListener = 0;
  bool _closing = false;
};

}  // namespace app
