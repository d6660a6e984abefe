#pragma once
// The member rows of the group sheet: one painted list of 56 px rows
// (avatar with the online dot, the name, a second line with the member's
// presence or last activity). A row's data is made only when the row comes
// into view and dropped once it is far out of view, and a member's change
// repaints that row alone, so a group of thousands costs what a screenful does.
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace app {
class AppLocalizations;
}

namespace app::people {

struct MemberSubtitle {
  QString text;
  bool online = false;  // drawn in green
  bool operator==(const MemberSubtitle&) const = default;
};

// None on the own row; "online" while online; else the last activity when it
// is known with a date (lastSeen, local time); else none.
std::optional<MemberSubtitle> memberSubtitle(const AppLocalizations& texts, bool isMe, bool online,
                                             const std::optional<QDateTime>& lastSeen, const QDateTime& now);

struct GroupMemberRowData {
  QString name;  // as shown, with the owner's label
  QString avatarUrl;
  QString avatarName;
  bool online = false;
  std::optional<MemberSubtitle> subtitle;
  bool operator==(const GroupMemberRowData&) const = default;
};

class GroupMembersList : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 56;
  // Rows this far past the visible ones stay made while scrolling.
  static constexpr int kKeptRows = 10;
  using RowBuilder = std::function<GroupMemberRowData(const QString& userId)>;
  explicit GroupMembersList(RowBuilder build, QWidget* parent = nullptr);
  ~GroupMembersList() override;

  // A new member list: the rows are made again as they come into view.
  void setMembers(QStringList ids);
  const QStringList& members() const { return _ids; }
  // Makes the rows that are made again and repaints those that changed;
  // the number that changed.
  int refreshMadeRows();
  // Makes the member's row again when it is made (repainting it when it changed).
  void refreshMember(const QString& userId);
  // The member's row when it is made.
  const GroupMemberRowData* madeRow(const QString& userId) const;
  int madeRowCount() const { return int(_made.size()); }
  // How many rows were made in all (each coming into view, each refresh that changed one).
  int rowsMade() const { return _rowsMade; }
  QSize sizeHint() const override;
  // The rows a screen reader is offered: those in view, first to last (none
  // while the list is hidden).
  std::pair<int, int> visibleRows() const;
  // A row as read out: the name, then the second line when it has one. The
  // row is made when it is not.
  QString accessibleRowName(int row);
  void tapRow(int row);

 signals:
  void memberTapped(const QString& userId);
  void memberLongPressed(const QString& userId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::optional<int> rowAt(int y) const;
  const GroupMemberRowData& makeRow(int row);
  // Tells a screen reader that a shown row reads differently.
  void rowNameChanged(int row);
  RowBuilder _build;
  QStringList _ids;
  QHash<int, GroupMemberRowData> _made;  // by row index
  int _rowsMade = 0;
  std::optional<int> _pressed;
  int _avatarEpochListener = -1;
};

}  // namespace app::people
