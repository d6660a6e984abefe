#pragma once
// The picked items of the people pickers as removable pills in one row that
// scrolls sideways (the wheel scrolls it too), the newest pick kept in view,
// so a confirm control placed after the row stays whole.

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace app::people {

// Adds the scrolling row of pills to the layout with a stretch factor of 1.
void addPillScroller(QHBoxLayout* row, const QList<QWidget*>& pills);

}  // namespace app::people
