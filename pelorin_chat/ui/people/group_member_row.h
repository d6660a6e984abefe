#pragma once
// A member row of the group sheet: the kit's contact row with a second line
// under the name, the member's presence or last activity.
#include <QDateTime>
#include <optional>

#include "app_ui_kit/sheet_parts.h"

namespace app {
class AppLocalizations;
}

namespace app::people {

struct MemberSubtitle {
  QString text;
  bool online = false;  // drawn in green
};

// None on the own row; "online" while online; else the last activity when it
// is known with a date (lastSeen, local time); else none.
std::optional<MemberSubtitle> memberSubtitle(const AppLocalizations& texts, bool isMe, bool online,
                                             const std::optional<QDateTime>& lastSeen, const QDateTime& now);

class GroupMemberRow : public kit::ContactRow {
  Q_OBJECT
 public:
  GroupMemberRow(QString name, QWidget* avatar, std::optional<MemberSubtitle> subtitle);
  QString subtitleText() const { return _subtitle ? _subtitle->text : QString(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _name;
  std::optional<MemberSubtitle> _subtitle;
};

}  // namespace app::people
