/*
 * Lets the user pick one contact and hands it back as the result of the screen's route. Each edit
 * of the search text and each state change of the controller runs rebuild(), which filters the
 * contacts afresh and replaces the list's rows and the placeholder together. _shown keeps the
 * contacts behind the current rows, so a tap is resolved against it and not against newer
 * controller data.
 */
#include "ui/people/pick_contact_screen.h"

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/home/appbar_search_field.h"
#include "ui/people/people_context.h"
#include "ui/people/people_list_view.h"
#include "ui/people/recipient_picker_rules.h"

namespace app::people {

PickPelorinContactScreen::PickPelorinContactScreen(PeopleContext& context, QWidget* parent)
    : QWidget(parent), _context(context) {
  setObjectName(QStringLiteral("PickPelorinContactScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  auto* close = new kit::CompactIconButton(kit::Icon::close);
  close->setToolTip(t.cancel());
  connect(close, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
  _bar = new kit::AppScreenBar(kit::AppScreenBar::Options{.title = QString(), .actions = {}, .centerTitle = false,
                                                           .leading = close});
  _bar->setParent(this);
  _field = new home::AppBarSearchField(home::AppBarSearchField::Options{.hint = t.search(), .onSubmit = {}, .onKey = {}});
  _field->setObjectName(QStringLiteral("PickContactSearch"));
  _field->setParent(this);
  connect(_field, &QLineEdit::textChanged, this, &PickPelorinContactScreen::setQuery);
  _list = new PeopleListView(this);
  // Row numbers count the header, so the first contact is row 1 while it is index 0 in _shown;
  // matching by id avoids that offset. value() gives a default row for a number out of range.
  connect(_list, &PeopleListView::personTapped, this, [this](int row) {
    const QString id = _list->rows().value(row).id;
    for (const PelorinContact& c : _shown) {
      if (c.id == id) {
        kit::closeRoute(this, QVariant::fromValue(c));
        return;
      }
    }
  });
  // Without a controller the screen still works, with an empty list.
  if (_context.controller) connect(_context.controller, &AppController::stateChanged, this, &PickPelorinContactScreen::rebuild);
  rebuild();
}

QList<PelorinContact> PickPelorinContactScreen::offered() const {
  return pickableContacts(_context.controller ? _context.controller->data().pelorinContacts : QList<PelorinContact>(),
                          _query);
}

QString PickPelorinContactScreen::emptyText() const {
  if (!offered().isEmpty()) return QString();
  const AppLocalizations t = textsFor(this);
  // A query of spaces alone counts as no query, so it gives the "no contacts" text and not the
  // "nothing found" one.
  return _query.trimmed().isEmpty() ? t.noContactsFound() : t.nothingFound();
}

void PickPelorinContactScreen::setQuery(const QString& text) {
  _query = text;
  rebuild();
}

void PickPelorinContactScreen::rebuild() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  // Has to be refreshed before the rows are built, as the tap handler finds the tapped id here.
  _shown = offered();
  QList<PeopleRow> rows;
  if (!_shown.isEmpty()) {
    PeopleRow h;
    h.kind = PeopleRow::Kind::header;
    h.title = t.contacts();
    rows << h;
  }
  for (const PelorinContact& c : _shown) rows << contactRow(c, t.noName());
  _list->setRows(rows);
  const QString text = _shown.isEmpty() ? (_query.trimmed().isEmpty() ? t.noContactsFound() : t.nothingFound()) : QString();
  _list->setVisible(text.isEmpty());
  // The placeholder takes its text when constructed, so a new one replaces it on each rebuild. On
  // the first call the pointer is null and the delete does nothing.
  delete _empty;
  _empty = new kit::EmptyMainPlaceholder(text);
  _empty->setParent(this);
  _empty->setVisible(!text.isEmpty());
  // The new placeholder has no geometry yet and no resize may follow, so the layout is run by
  // hand. The handler must therefore never read its event, which is null here.
  resizeEvent(nullptr);
}

void PickPelorinContactScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  _field->setGeometry(56, 10, std::max(0, width() - 72), 36);
  _list->setGeometry(0, 56, width(), height() - 56);
  _empty->setGeometry(0, 56, width(), height() - 56);
}

QCoro::Task<std::optional<PelorinContact>> showPickPelorinContactScreen(QWidget* context) {
  kit::Route* route = kit::openAppScreen(context, [](QWidget* parent) -> QWidget* {
    return new PickPelorinContactScreen(peopleContext(), parent);
  });
  // Waits until the route closes. The close button passes no value, which arrives here as none; a
  // tap passes the contact.
  auto choosing = kit::awaitRouteAs<PelorinContact>(route);
  const std::optional<PelorinContact> chosen = co_await choosing;
  co_return chosen;
}

}  // namespace app::people
