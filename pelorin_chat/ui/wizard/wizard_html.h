#pragma once
// HTML of wizard texts as message markdown: whole agreement pages, the
// anchors of formatted field texts, and the entities of both.

#include <QString>

namespace app::wizard {

// A whole HTML document or fragment as markdown: scripts, styles, the head
// and hidden elements go, anchors become links, headings "## ", list items
// "- ", blocks end in a blank line, every other tag goes, entities are
// decoded and white space is folded.
QString wizardHtmlToMarkdown(const QString& html);
// Only the anchors as markdown links; the rest stays as it is.
QString wizardHtmlLinksToMarkdown(const QString& text);
QString _decodeHtmlEntities(const QString& text);

}  // namespace app::wizard
