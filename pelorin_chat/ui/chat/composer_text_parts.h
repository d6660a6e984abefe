#pragma once
// Pieces the text tools' screens share: their texts (English outside a
// localized tree) and the screen's title bar with its back button.

class QHBoxLayout;
class QString;
class QWidget;

namespace app {

class AppLocalizations;

const AppLocalizations& composerTextsOf(const QWidget* context);

// Back, the title, then room for actions: the bar's row is returned in `row`.
QWidget* screenTitleBar(QWidget* parent, const QString& title, QHBoxLayout** row);

}  // namespace app
