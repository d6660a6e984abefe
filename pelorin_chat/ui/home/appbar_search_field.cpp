/*
 * Draws a pill-shaped fill and a search icon itself, then lets QLineEdit paint its text over them,
 * which is why the constructor makes the base colour transparent. The clear button is a child
 * widget: textChanged shows or hides it and resizeEvent places it. Keys reach onKey first and then
 * the line edit, and Return hands the text to onSubmit.
 */
#include "ui/home/appbar_search_field.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app::home {

AppBarSearchField::AppBarSearchField(Options options, QWidget* parent) : QLineEdit(parent), _options(std::move(options)) {
  setPlaceholderText(_options.hint);
  setFrame(false);
  // The rounded fill and the icon are painted below the text: no base over them.
  QPalette transparentBase = palette();
  transparentBase.setColor(QPalette::Base, Qt::transparent);
  setPalette(transparentBase);
  setTextMargins(34, 0, 30, 0);
  _clear = new QToolButton(this);
  _clear->setObjectName(QStringLiteral("SearchClearButton"));
  _clear->setCursor(Qt::ArrowCursor);
  _clear->setAutoRaise(true);
  _clear->setFocusPolicy(Qt::NoFocus);
  _clear->setText(QStringLiteral("✕"));
  _clear->hide();
  connect(_clear, &QToolButton::clicked, this, [this] {
    clear();
    setFocus();
  });
  connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { _clear->setVisible(!t.isEmpty()); });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (_options.onSubmit) _options.onSubmit(text());
  });
}

void AppBarSearchField::showEvent(QShowEvent* e) {
  QLineEdit::showEvent(e);
  // Runs once the event loop is reached again, after the show handling has ended; with this as
  // context the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void AppBarSearchField::keyPressEvent(QKeyEvent* e) {
  if (_options.onKey) _options.onKey(e);
  QLineEdit::keyPressEvent(e);
}

void AppBarSearchField::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  const int s = height() - 8;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // At a height of 36 the button is 28 px square, 4 px from the end edge.
  _clear->setGeometry(rtl ? 4 : width() - s - 4, 4, s, s);
}

void AppBarSearchField::paintEvent(QPaintEvent* e) {
  {
    // The inner block ends this painter before QLineEdit opens its own on the same widget, as only
    // one may be active at a time.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ThemeData theme = kit::ThemeData::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withAlpha(theme.colors.onSurface, 0.06));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon(rtl ? width() - 30 : 10, (height() - 20) / 2.0, 20, 20);
    kit::paintIcon(p, kit::Icon::search, icon, theme.colors.onSurfaceVariant);
  }
  QLineEdit::paintEvent(e);
}

}  // namespace app::home
