#pragma once
// Pasted HTML (browsers, word processors, online document editors) as message
// markdown: emphasis, links, headings, quotes, lists and word-processor list
// paragraphs, tables, code blocks and rules. None when the HTML carries no
// formatting worth keeping; the caller then pastes the plain text.
// A pure function: it shares nothing between calls and may run on a worker.
// Its work grows linearly with the HTML: longer HTML than
// kMaxPastedHtmlChars gives none (the caller pastes the plain text), tags
// nested deeper than kMaxPastedHtmlNesting are left out (their text is kept),
// and quotes and tables inside more than kMaxPastedBlockNesting others (each
// of which works over the text of those inside it again) are read as content
// of the one around them.

#include <QString>
#include <optional>

namespace kit {

inline constexpr qsizetype kMaxPastedHtmlChars = 8 * 1024 * 1024;
inline constexpr int kMaxPastedHtmlNesting = 192;
inline constexpr int kMaxPastedBlockNesting = 8;

std::optional<QString> htmlToMarkdown(const QString& html);

}  // namespace kit
