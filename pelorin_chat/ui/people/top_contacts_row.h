#pragma once
// The row of top contacts above the calls tab's history: as many avatars
// with the first word of the name as fit in 56 px slots, then one button,
// "All" when some contacts did not fit, else "Add contact".

#include <QList>
#include <QWidget>
#include <functional>

#include "models/contacts.h"

namespace app::people {

class TopContactsRow : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const PelorinContact&)> tap;
    std::function<void()> more;
    std::function<void()> add;
  };
  explicit TopContactsRow(Actions actions, QWidget* parent = nullptr);
  void setContacts(QList<PelorinContact> contacts);
  // The ids of the avatars shown now, and whether the button is "All".
  QStringList shownIds() const;
  bool moreShown() const { return _more; }
  QWidget* button() const { return _button; }
  QSize sizeHint() const override { return QSize(400, 98); }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout();
  Actions _actions;
  QList<PelorinContact> _contacts;
  QList<QWidget*> _cells;
  QWidget* _button = nullptr;
  bool _more = false;
  bool _dirty = false;
};

}  // namespace app::people
