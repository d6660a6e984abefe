/*
 * Builds a screen bar with an empty title and lays the search field over it as a sibling, parented
 * after the bar so that it stacks on top. Resizing places both by hand, as there is no layout.
 */
#include "ui/people/people_search_bar.h"

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/appbar_search_field.h"

namespace app::people {

PeopleSearchBar::PeopleSearchBar(const QString& hint, std::function<void(QKeyEvent*)> onKey, QWidget* screen)
    : QWidget(screen) {
  auto* back = new kit::CompactIconButton(kit::Icon::arrowBack);
  back->setToolTip(textsFor(screen).back());
  connect(back, &QAbstractButton::clicked, screen, [screen] { kit::closeRoute(screen); });
  _bar = new kit::AppScreenBar(kit::AppScreenBar::Options{.title = QString(), .actions = {}, .centerTitle = false, .leading = back});
  _bar->setParent(this);
  _field = new home::AppBarSearchField(home::AppBarSearchField::Options{.hint = hint, .onSubmit = {}, .onKey = std::move(onKey)});
  _field->setParent(this);
}

void PeopleSearchBar::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), height());
  // Leaves 56 px for the back button and 16 px on the right: at width 400 the field is 328 px wide
  // and ends at 384.
  _field->setGeometry(56, 10, std::max(0, width() - 72), 36);
}

}  // namespace app::people
