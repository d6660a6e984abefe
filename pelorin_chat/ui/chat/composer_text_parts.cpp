#include "ui/chat/composer_text_parts.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app_ui_kit/sheet_parts.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

QWidget* screenTitleBar(QWidget* parent, const QString& title, QHBoxLayout** row) {
  const AppLocalizations& t = textsFor(parent);
  auto* bar = new QWidget(parent);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 4, 8, 4);
  barRow->addWidget(new kit::AppBarBackButton(t.back(), t.close()));
  auto* label = new QLabel(title, bar);
  QFont font = label->font();
  font.setPixelSize(18);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  barRow->addWidget(label, 1);
  if (row) *row = barRow;
  return bar;
}

}  // namespace app
