#pragma once
// The UI kit's message markdown: the print document (the dialect's blocks and
// inlines, no auto-links) and the address helpers that printing and the
// application's message document share.

#include <QRegularExpression>
#include <QString>
#include <optional>
#include <vector>

#include "app_ui_kit/markdown/markdown_document.h"

namespace kit {

class MessageMarkdown {
 public:
  // The node list of a text under the print document; an empty text gives an
  // empty list, a failure inside the parser gives none.
  static std::optional<std::vector<markdown::Node>> parse(const QString& text);

  // The dialect shared by both documents: a lone list marker stays text,
  // fences, pipe tables, task lists, "~"/"~~" strike-through, "++" underline.
  static markdown::DocumentOptions dialectOptions();

  // Address candidates: "http://", "https://", "ftp://", "www.", "mailto:",
  // "tel:" and e-mail addresses, case-insensitive.
  static const QRegularExpression& autoLinkPattern();
  // The alternatives of autoLinkPattern as pattern text, for patterns that
  // add their own.
  static QString autoLinkAlternativesSource();
  static QString autoLinkTrailingPunctuation() { return QStringLiteral(".,;:!?)]}>"); }
  // Cuts the trailing punctuation off a found address; the address is empty
  // when nothing else is left.
  static void splitTrailingPunctuation(const QString& found, QString* address, QString* tail);

  // The link target for a found address.
  static QString normalizeHref(const QString& address);
  // Undoes the parser's escapes of "<", ">", '"', "'" and "&".
  static QString unescapeHtml(const QString& text);
};

}  // namespace kit
