#pragma once
// What the text tools' screens share: the screen's title bar with its back
// button.

class QHBoxLayout;
class QString;
class QWidget;

namespace app {

// Back, the title, then room for actions: the bar's row is returned in `row`.
QWidget* screenTitleBar(QWidget* parent, const QString& title, QHBoxLayout** row);

}  // namespace app
