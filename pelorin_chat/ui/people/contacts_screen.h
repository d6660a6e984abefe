#pragma once
// The contacts screen: favourites first, then everybody in letter sections;
// a tap opens the user sheet (or, in pick mode, closes with the contact);
// a long press or right click starts delete mode; search opens the contact
// search over the same rows. Hosted as the home contacts tab, pushed on its
// own, or pushed as a picker. The list follows the application state.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/contacts.h"
#include "ui/people/people_list_view.h"
#include "ui/people/people_rules.h"

namespace kit {
class Route;
class AppScreenBar;
class PrimaryFab;
}

namespace app::people {

struct PeopleContext;

class ContactsScreen : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool inHomeTab = false;
    bool pickMode = false;
    std::optional<qint64> roomId;
    std::function<void(bool)> onSelectionModeChanged;
    std::function<void()> onBack;
  };
  ContactsScreen(Options options, PeopleContext& context, QWidget* parent = nullptr);
  ~ContactsScreen() override;

  PeopleListView* list() const { return _list; }
  bool deleteMode() const { return _deleteMode; }
  const QSet<QString>& selectedIds() const { return _selected; }
  QString barTitle() const;
  QList<PelorinContact> contacts() const;
  // The rows' items in the stored order (what the search is given).
  QList<ContactSearchItem> searchItems() const;

  // ---- actions (tests run them) ----
  void tapContact(const QString& id);
  void longPressContact(const QString& id);
  void startDeleteMode();
  void endDeleteMode();
  void toggleSelectAll();
  QCoro::Task<> confirmDeleteSelected();
  QCoro::Task<> openSearch();
  QCoro::Task<> showMenu();
  QCoro::Task<> refresh();
  // The swipes: from the start the favourite toggles, from the end a video call (or the room's invitation).
  QCoro::Task<> toggleFavorite(QString id);
  QCoro::Task<> swipeToCall(QString id);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void stateChanged();
  void rebuild();
  void rebuildBar();
  void relayout();
  void chooseItem(const QString& id);
  Options _o;
  PeopleContext& _context;
  bool _deleteMode = false;
  QSet<QString> _selected;
  // What the list was last built from.
  QList<PelorinContact> _shownContacts;
  QStringList _shownFavoriteOrder;
  kit::AppScreenBar* _bar = nullptr;
  PeopleListView* _list;
  QWidget* _empty;
  kit::PrimaryFab* _fab = nullptr;
  int _searchListener = 0;
};

// The contact search: a search field over the given items, filtered while
// typing, moved through with the arrows (the list scrolls the active row
// into view over 120 ms, ease-out, on the clock), chosen with Enter or a tap.
class ContactSearchScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 57;
  static constexpr int kScrollMs = 120;

  // Without a clock the system's.
  explicit ContactSearchScreen(QList<ContactSearchItem> items, Clock* clock = nullptr, QWidget* parent = nullptr);
  void setQuery(const QString& text);
  const QList<int>& results() const { return _results; }
  int activeIndex() const { return _active; }
  PeopleListView* list() const { return _list; }
  QWidget* field() const { return _field; }
  QWidget* nothingFound() const { return _nothing; }
  // Arrow keys and Enter; true when consumed.
  bool handleKey(int key);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void showResults();
  void scrollToActive();
  void scrollTick();
  ContactSearchIndex _index;
  Clock& _clock;
  ScopedTimer _scrollTimer;
  qint64 _scrollStartMs = 0;
  int _scrollFrom = 0, _scrollTo = 0;
  QList<PeopleRow> _itemRows;  // each item's row, made once
  QString _query;
  QList<int> _results;
  int _active = 0;
  QWidget* _bar;
  QWidget* _field;
  PeopleListView* _list;
  QWidget* _nothing;
};

// Opens the screen (pushed; in pick mode awaited for the chosen contact, a
// PelorinContact or its id as text).
kit::Route* openContactsScreen(QWidget* context, ContactsScreen::Options options);

}  // namespace app::people
