#pragma once
// The input's text layout: Qt's plain-text layout, except that an edit within
// one paragraph that keeps the paragraph's height reports only the lines it
// changed (a keystroke at the end of a long paragraph changes its last line)
// in place of a repaint of the whole paragraph.

#include <QPlainTextDocumentLayout>
#include <QRectF>
#include <QTextBlock>
#include <functional>

namespace app::composer {

class ComposerTextLayout : public QPlainTextDocumentLayout {
  Q_OBJECT
 public:
  explicit ComposerTextLayout(QTextDocument* document);

  // The changed part of a paragraph, in the paragraph's own coordinates (to
  // the right edge). Unset: every change repaints as Qt's layout does.
  std::function<void(const QTextBlock&, const QRectF&)> linesChanged;

  void documentChanged(int from, int charsRemoved, int charsAdded) override;

 private:
  int _blockCount;
  // The paragraph that held no right-to-left text after the last change (-1:
  // none known). A deletion elsewhere could have removed such text, and bidi
  // ordering is per paragraph: there the whole paragraph repaints.
  int _leftToRightBlock = -1;
};

}  // namespace app::composer
