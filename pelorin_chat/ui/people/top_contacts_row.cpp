/*
 * Shows the contacts that fit as avatar cells, followed by one button that opens the rest or adds
 * a contact. New contacts and size changes both end in relayout, which asks topContactsLayout how
 * many cells fit and with what gap, rebuilds the widgets if the content or that answer changed,
 * and then positions them. Cell i belongs to contact i, and shownIds and the tap handlers rely on
 * this.
 */
#include "ui/people/top_contacts_row.h"

#include <QAbstractButton>
#include <QPainter>
#include <algorithm>

#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/people_rules.h"

namespace app::people {

namespace {

constexpr int kCell = 48;
constexpr int kLabelWidth = 56;

// A 48 px circle (an avatar, or the button's mark) over a one-line label.
class TopContactCell : public QAbstractButton {
 public:
  // The cell becomes the face's parent and so owns it. The face ignores the mouse, so a click on
  // the avatar reaches the button beneath.
  TopContactCell(QWidget* face, QString label, QWidget* parent) : QAbstractButton(parent), _face(face), _label(std::move(label)) {
    setCursor(Qt::PointingHandCursor);
    if (_face) {
      _face->setParent(this);
      _face->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }
  QString mark;  // drawn in a circle when there is no face

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Centred over the wider label: in a 56 px cell the face starts at x 4.
    if (_face) _face->setGeometry((width() - kCell) / 2, 0, kCell, kCell);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ThemeData theme = kit::ThemeData::of(this);
    const QRectF circle((width() - kCell) / 2.0, 0, kCell, kCell);
    if (!_face) {
      p.setPen(Qt::NoPen);
      p.setBrush(kit::ListColors::separator(this));
      p.drawEllipse(circle);
      kit::paintText(p, circle, mark, theme.text.titleLarge.withColor(theme.colors.onSurface), Qt::AlignCenter);
    }
    kit::paintText(p, QRectF(0, kCell + 6, width(), height() - kCell - 6), _label,
                   theme.text.labelMedium.withColor(theme.colors.onSurface), Qt::AlignHCenter | Qt::AlignTop);
  }

 private:
  QWidget* _face;
  QString _label;
};

}  // namespace

TopContactsRow::TopContactsRow(Actions actions, QWidget* parent) : QWidget(parent), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("TopContactsRow"));
}

// Marks the row dirty because a new list of the same length would otherwise look unchanged and
// keep the old avatars.
void TopContactsRow::setContacts(QList<PelorinContact> contacts) {
  _contacts = std::move(contacts);
  _dirty = true;
  relayout();
}

QStringList TopContactsRow::shownIds() const {
  QStringList ids;
  for (int i = 0; i < _cells.size(); ++i) ids << _contacts[i].id;
  return ids;
}

void TopContactsRow::resizeEvent(QResizeEvent*) { relayout(); }

void TopContactsRow::relayout() {
  const TopContactsLayout l = topContactsLayout(width(), int(_contacts.size()));
  // A missing button means the first build, or that the last list was empty.
  if (_dirty || l.shown != _cells.size() || l.more != _more || !_button) {
    _dirty = false;
    // Deleted later, because a click handler may call setContacts and so get here while the
    // clicked cell is still emitting.
    for (QWidget* w : _cells) w->deleteLater();
    _cells.clear();
    if (_button) _button->deleteLater();
    _button = nullptr;
    // Without contacts the row stays blank, with no button either, and there is nothing to
    // position.
    if (_contacts.isEmpty()) return;
    for (int i = 0; i < l.shown; ++i) {
      // The handler captures this copy, so a tap reports the contact drawn in the cell.
      const PelorinContact c = _contacts[i];
      auto* cell = new TopContactCell(new kit::AsyncAvatar(c.avatarUrl, c.name, 24), firstWord(c.name), this);
      connect(cell, &QAbstractButton::clicked, this, [this, c] {
        if (_actions.tap) _actions.tap(c);
      });
      // A child added to a parent that is already visible stays hidden until it is shown.
      cell->show();
      _cells << cell;
    }
    _more = l.more;
    const AppLocalizations t = textsFor(this);
    auto* button = new TopContactCell(nullptr, _more ? t.all() : t.addContact(), this);
    button->setObjectName(QStringLiteral("TopContactsButton"));
    button->mark = _more ? QStringLiteral("\u22EF") : QStringLiteral("+");
    connect(button, &QAbstractButton::clicked, this, [this] {
      // _more is read at the click; it matches the drawn mark, since a change of it rebuilds the
      // button.
      if (_more && _actions.more) _actions.more();
      if (!_more && _actions.add) _actions.add();
    });
    button->show();
    _button = button;
  }
  // Equal gaps around the 48 px cells; labels may spread to 56 px.
  const int top = 12;
  const int h = height() - 24;
  for (int i = 0; i <= l.shown; ++i) {
    // The index after the last contact stands for the button.
    QWidget* w = i < l.shown ? _cells[i] : _button;
    // With a gap of 16 the centres are at 16 + 24 = 40, then 32 + 48 + 24 = 104.
    const qreal centre = l.gap * (i + 1) + kCell * i + kCell / 2.0;
    // The button's longer label may take some of the gap around it.
    const qreal boxWidth = i < l.shown ? kLabelWidth : std::clamp(kCell + l.gap, qreal(kLabelWidth), qreal(96));
    // At centre 40 a 56 px contact cell starts at x 12. The button is 64 px wide with a gap of 16,
    // at least 56 with a small gap and at most 96 with a large one.
    w->setGeometry(int(centre - boxWidth / 2.0), top, int(boxWidth), h);
  }
}

}  // namespace app::people
