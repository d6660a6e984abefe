#pragma once
// Message markdown as PDF layout blocks for printing: paragraphs, headings,
// quotes, code blocks, lists, tables, rules and page breaks. Addresses in
// plain text become links here, while the text is laid out.

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

#include "app_print_kit/pdf_layout.h"

namespace kit {

struct MarkdownPdfTheme {
  print::TextStyle baseStyle;
  print::TextStyle monoStyle;
  QColor linkColor;
  QColor quoteTextColor;
  QColor quoteBarColor;
  QColor quoteBackground;
  QColor codeBackground;
  QColor ruleColor;
  qreal blockSpacing = 6;
  QStringList bullets;
  QString tickedBox;
  QString emptyBox;
};

class MarkdownPdf {
 public:
  // An empty text gives no blocks; a text the parser rejects gives the text
  // unchanged as one plain paragraph. With `rulesBreakPage`, a rule is a page
  // break (a run of rules one break), else a thin line.
  static std::vector<print::BlockPtr> render(const QString& text, const MarkdownPdfTheme& theme,
                                             bool rulesBreakPage = false);
};

}  // namespace kit
