#pragma once
// The inline phase of the markdown parser: the text of one paragraph, heading
// or table cell becomes a list of nodes.

#include <QHash>
#include <QString>
#include <memory>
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

// The inline phase's memory, kept from one inline text to the next (its
// chunks of nodes, delimiters and brackets), and by a thread from one parse
// to the next.
class InlineScratch {
 public:
  InlineScratch();
  ~InlineScratch();
  // Frees the chunks beyond the first few (a long text's stay no longer).
  void release();
  static constexpr size_t kKeptChunks = 4;
  InlineScratch(const InlineScratch&) = delete;
  InlineScratch& operator=(const InlineScratch&) = delete;

  struct Store;
  Store& store() { return *_store; }

 private:
  std::unique_ptr<Store> _store;
};

// Appends the nodes of one inline text to `out` (never merged into what it
// held before).
void parseInlines(QString text, const DocumentOptions& options, const ReferenceMap& refs, InlineScratch& scratch,
                  std::vector<Node>& out, ParseStats* stats = nullptr);

}  // namespace kit::markdown::detail
