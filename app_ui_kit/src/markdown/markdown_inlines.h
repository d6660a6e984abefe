#pragma once
// The inline phase of the markdown parser: the text of one paragraph, heading
// or table cell becomes a list of nodes.

#include <QHash>
#include <QString>
#include <vector>

#include "app_ui_kit/markdown/markdown_document.h"

namespace kit::markdown::detail {

struct LinkReference {
  QString destination;
  QString title;
};
using ReferenceMap = QHash<QString, LinkReference>;

// Reads one link reference definition at the start of `text` into `refs`
// (the first definition of a label wins); gives the characters it took, or 0.
qsizetype parseReferenceDefinition(const QString& text, ReferenceMap& refs);

std::vector<Node> parseInlines(const QString& text, const DocumentOptions& options, const ReferenceMap& refs,
                               ParseStats* stats = nullptr);

}  // namespace kit::markdown::detail
