// The contacts list on the mouse: the favourite and call swipes, dragging a
// favourite to another place, pulling to refresh, and the home's request to
// open the search.
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>

#include "people_screens_fixture.h"
#include "ui/home/home_screen.h"
#include "ui/people/people_list_view.h"

namespace app::people::test {
namespace {

using testing_support::runTask;

// Adds to the people fixture a contacts screen in a window and synthetic mouse gestures aimed at
// the list's viewport.
class ContactsGestures : public PeopleScreens {
 protected:
  ContactsScreen* open(ContactsScreen::Options options = {}, bool withContacts = true) {
    if (withContacts) {
      // Anna and Zed are the favourites, in the order z, a; with the others by name below them the
      // list reads z, a, b, c.
      startWith({contact("b", "Bob"), contact("a", "Anna", true), contact("c", "Carl"), contact("z", "Zed", true)}, {"z", "a"});
    } else {
      startWith({});
    }
    nav = openWindow();
    ContactsScreen* screen = nullptr;
    // The builder captures locals by reference, so it has to run before open returns; if it has
    // not, the result is null and the caller's assertion stops the test.
    nav->push(new kit::PageRoute([&](QWidget* parent) { return screen = new ContactsScreen(options, peopleContext(), parent); }));
    pump();
    return screen;
  }
  QWidget* viewport(ContactsScreen* s) { return s->list()->viewport(); }
  // The middle of the row of that id in the viewport.
  QPoint rowCentre(ContactsScreen* s, const QString& id) {
    // Row tops count from the start of the content, so the scroll offset is taken off: a top of
    // 104 scrolled by 20 gives y = 104 - 20 + 26 = 110. An unknown id gives the point (0, 0), not
    // a failure.
    const QList<PeopleRow>& rows = s->list()->rows();
    for (int i = 0; i < rows.size(); ++i) {
      if (rows[i].id == id)
        return QPoint(viewport(s)->width() / 2, s->list()->rowTop(i) - s->list()->verticalScrollBar()->value() + 26);
    }
    return {};
  }
  void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // The last argument but one is the set of buttons held after the event, which is why a release
    // passes none.
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }
  void drag(QWidget* target, QPoint from, QPoint by, int holdMs = 0) {
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The event loop runs between the press and the first move, which gives a long-press timer the
    // time to fire.
    if (holdMs) pump(holdMs);
    // Four even steps: a drag by -52 moves to -13, -26, -39 and -52 from the start, as a hand
    // would, instead of in one jump.
    for (int step = 1; step <= 4; ++step) send(target, QEvent::MouseMove, from + by * step / 4, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    pump(100);
  }
  kit::Navigator* nav = nullptr;
};

TEST_F(ContactsGestures, SwipesToggleTheFavouriteAndCallWhileCallsAreAllowed) {
  ContactsScreen* s = open();
  ASSERT_TRUE(s);
  // The answers are scripted before the first swipe, since the swipes below lead to these calls.
  peopleApi.StarContact.answer = [](const QString&) { return vcapp::StarContactResponse{}; };
  peopleApi.UnstarContact.answer = [](const QString&) { return vcapp::UnstarContactResponse{}; };
  // Distances are fractions of the real width: at 400 pixels a fifth is 80 and does nothing, a
  // half is 200 and acts.
  const int w = viewport(s)->width();
  drag(viewport(s), rowCentre(s, "b"), QPoint(w / 5, 0));  // not far enough: springs back
  EXPECT_TRUE(peopleApi.StarContact.calls.empty());
  drag(viewport(s), rowCentre(s, "b"), QPoint(w / 2, 0));
  settle();
  ASSERT_EQ(peopleApi.StarContact.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(peopleApi.StarContact.calls[0]), "b");
  drag(viewport(s), rowCentre(s, "a"), QPoint(w / 2, 0));
  settle();
  ASSERT_EQ(peopleApi.UnstarContact.calls.size(), 1u) << "a favourite's swipe removes it";
  EXPECT_EQ(std::get<0>(peopleApi.UnstarContact.calls[0]), "a");
  // From the end: a video call, only while calls are allowed.
  auto placed = [this] { return calls.log.filter(QRegularExpression("^call ")); };
  drag(viewport(s), rowCentre(s, "c"), QPoint(-w / 2, 0));
  settle();
  ASSERT_EQ(placed().size(), 1) << calls.log.join(" | ").toStdString();
  EXPECT_TRUE(placed()[0].startsWith("call Carl members=c audioOnly=0")) << placed()[0].toStdString();
  calls.allowed.set(false);
  drag(viewport(s), rowCentre(s, "c"), QPoint(-w / 2, 0));
  settle();
  EXPECT_EQ(placed().size(), 1) << calls.log.join(" | ").toStdString();
  // In delete mode nothing swipes.
  s->longPressContact("c");
  drag(viewport(s), rowCentre(s, "b"), QPoint(w / 2, 0));
  settle();
  EXPECT_EQ(peopleApi.StarContact.calls.size(), 1u);
}

TEST_F(ContactsGestures, AFavouriteDraggedAfterALongPressTakesItsNewPlace) {
  ContactsScreen* s = open();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->list()->personIds(), QStringList({"z", "a", "b", "c"}));
  peopleApi.ReorderStarredContacts.answer = [](const QList<vcapp::ContactPosition>&) {
    return vcapp::ReorderStarredContactsResponse{};
  };
  // A quick drag does not lift the row; a held one does. Anna goes above Zed.
  drag(viewport(s), rowCentre(s, "a"), QPoint(0, -52));
  EXPECT_TRUE(peopleApi.ReorderStarredContacts.calls.empty());
  drag(viewport(s), rowCentre(s, "a"), QPoint(0, -52), 600);
  settle();
  EXPECT_EQ(controller->data().favoriteContactOrder, QStringList({"a", "z"}));
  ASSERT_EQ(peopleApi.ReorderStarredContacts.calls.size(), 1u);
  EXPECT_EQ(s->list()->personIds().mid(0, 2), QStringList({"a", "z"}));
  // Dragged far below the favourites, the lifted row stops at their card: Anna goes back under Zed.
  drag(viewport(s), rowCentre(s, "a"), QPoint(0, 400), 600);
  settle();
  EXPECT_EQ(controller->data().favoriteContactOrder, QStringList({"z", "a"}));
  // Other rows are not dragged.
  drag(viewport(s), rowCentre(s, "c"), QPoint(0, -150), 600);
  settle();
  // The two are Anna's moves up and back down; Carl's drag adds none.
  EXPECT_EQ(peopleApi.ReorderStarredContacts.calls.size(), 2u);
}

TEST_F(ContactsGestures, PullingRefreshesAndTheHomeRequestOpensTheSearch) {
  ContactsScreen::Options home;
  home.inHomeTab = true;
  ContactsScreen* s = open(home);
  ASSERT_TRUE(s);
  // Opening the screen may already have loaded the list, so the pulls are measured against this
  // count.
  const size_t loads = peopleApi.getContactListOp.calls.size();
  // A pull of 60 pixels is too short, the one of 100 below is enough.
  drag(viewport(s), QPoint(100, 20), QPoint(0, 60));
  settle();
  EXPECT_EQ(peopleApi.getContactListOp.calls.size(), loads);
  drag(viewport(s), QPoint(100, 20), QPoint(0, 100));
  settle();
  EXPECT_GT(peopleApi.getContactListOp.calls.size(), loads);
  const int routes = int(nav->routes().size());
  // The request is a number raised by one, so each request is a change of value and can be
  // repeated.
  home::HomeSlots::contactsSearchRequest.set(home::HomeSlots::contactsSearchRequest.value() + 1);
  pump();
  EXPECT_TRUE(window->findChild<ContactSearchScreen*>()) << "the search opens";
  EXPECT_EQ(int(nav->routes().size()), routes + 1);
  // Not in delete mode.
  kit::closeRoute(window->findChild<ContactSearchScreen*>());
  pump();
  s->longPressContact("b");
  home::HomeSlots::contactsSearchRequest.set(home::HomeSlots::contactsSearchRequest.value() + 1);
  pump();
  // The search was closed above, so the count is back at its start and a second search would raise
  // it.
  EXPECT_EQ(int(nav->routes().size()), routes);
}

TEST_F(ContactsGestures, TheEmptyStateCanBePulledToo) {
  ContactsScreen* s = open({}, false);
  ASSERT_TRUE(s);
  QWidget* empty = s->findChild<QWidget*>("ContactsEmpty");
  ASSERT_TRUE(empty && empty->isVisible());
  const size_t loads = peopleApi.getContactListOp.calls.size();
  // A press on the empty state's area reaches the list under it.
  EXPECT_EQ(s->childAt(viewport(s)->mapTo(s, QPoint(100, 200))), viewport(s));
  drag(viewport(s), QPoint(100, 200), QPoint(0, 100));
  settle();
  EXPECT_GT(peopleApi.getContactListOp.calls.size(), loads);
}

}  // namespace
}  // namespace app::people::test
