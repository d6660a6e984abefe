#pragma once
// The bar of the people search screens (the contact search, the member
// picker): a back button that closes the screen's route and the search field
// in place of the title. 56 px high.

#include <QWidget>
#include <functional>

class QKeyEvent;

namespace app::home {
class AppBarSearchField;
}

namespace app::people {

class PeopleSearchBar : public QWidget {
 public:
  // onKey gets every key event while typing goes on.
  PeopleSearchBar(const QString& hint, std::function<void(QKeyEvent*)> onKey, QWidget* screen);
  home::AppBarSearchField* field() const { return _field; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _bar;
  home::AppBarSearchField* _field;
};

}  // namespace app::people
