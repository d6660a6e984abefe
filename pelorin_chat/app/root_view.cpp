#include "app/root_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

RootView::RootView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RootView"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0x32, 0x6A, 0xFB));  // the accent colour
  palette.setColor(QPalette::WindowText, Qt::white);
  setPalette(palette);

  auto* title = new QLabel(QStringLiteral("Pelorin Chat"), this);
  title->setObjectName(QStringLiteral("SplashTitle"));
  QFont font = title->font();
  font.setPointSize(28);
  font.setBold(true);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  if (parent) setGeometry(parent->rect());
}

}  // namespace app
