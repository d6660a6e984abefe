#pragma once
// Plain rows for the timeline's items until the real bubbles and chips exist:
// a day chip, the unread divider, a system chip and a simple message bubble
// with its text and time, all painted with the theme's colours.

#include <functional>
#include <memory>

#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_row.h"

namespace app {

struct StandInRowTexts {
  QString unreadDivider;   // "New messages"
  QString messageDeleted;  // the placeholder of a deleted message
};

// The row of an item.
std::unique_ptr<TimelineRow> makeStandInRow(const TimelineItem& item, const StandInRowTexts& texts);

// The keys of both segments for an item list: the centre segment holds the
// anchor item (or the newest) and everything older, child 0 at the bottom;
// the newer segment the items after the anchor, child 0 next to it.
struct TimelineSegments {
  QVector<QString> centre;
  QVector<QString> newer;
};
TimelineSegments timelineSegments(const TimelineItemList& list);
// How many of the list's items (oldest first) the centre segment holds: up to the anchor, or all.
int timelineCentreCount(const TimelineItemList& list);

}  // namespace app
