#pragma once
// Pasted HTML (browsers, word processors, online document editors) as message
// markdown: emphasis, links, headings, quotes, lists and word-processor list
// paragraphs, tables, code blocks and rules. None when the HTML carries no
// formatting worth keeping; the caller then pastes the plain text.
// A pure function: it shares nothing between calls and may run on a worker.

#include <QString>
#include <optional>

namespace kit {

std::optional<QString> htmlToMarkdown(const QString& html);

}  // namespace kit
