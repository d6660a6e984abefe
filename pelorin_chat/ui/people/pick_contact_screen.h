#pragma once
// The picker of one app contact (for a contact card): a search field and the
// contacts with an id, by name; a tap closes it with that contact.

#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "models/contacts.h"

namespace app::home {
class AppBarSearchField;
}

namespace app::people {

class PeopleListView;
struct PeopleContext;

class PickPelorinContactScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PickPelorinContactScreen(PeopleContext& context, QWidget* parent = nullptr);
  QList<PelorinContact> offered() const;
  // The centred text shown instead of the list; empty while there are rows.
  QString emptyText() const;
  PeopleListView* list() const { return _list; }
  home::AppBarSearchField* searchField() const { return _field; }
  void setQuery(const QString& text);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  PeopleContext& _context;
  QString _query;
  QWidget* _bar;
  home::AppBarSearchField* _field;
  PeopleListView* _list;
  QWidget* _empty = nullptr;
  QList<PelorinContact> _shown;
};

// The chosen contact, none when the picker was closed.
QCoro::Task<std::optional<PelorinContact>> showPickPelorinContactScreen(QWidget* context);

}  // namespace app::people
