#pragma once
// Test support: the HTML of a message node tree, written the way CommonMark's
// examples are (block tags on their own lines, tight list items without <p>).

#include <QString>
#include <vector>

#include "app_ui_kit/markdown/markdown_document.h"

namespace kit::markdown::test {

QString renderHtml(const std::vector<Node>& nodes);

}  // namespace kit::markdown::test
