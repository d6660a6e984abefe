#pragma once
// Draws the mentions of a MentionEditingController in its text field's
// document: the mention ranges get the mention colour through the blocks'
// character formats (layout formats: they are not part of the text, its undo
// steps or its copies). Only blocks whose formats change are laid out again.
// The owner that keeps the controller and the document in step calls
// refresh once they are (once per edit, whichever side it came from).

#include <QObject>
#include <QPointer>
#include <QTextCharFormat>

class QTextDocument;

namespace app {

class MentionEditingController;

class MentionHighlighter : public QObject {
  Q_OBJECT
 public:
  MentionHighlighter(MentionEditingController* controller, QTextDocument* document, QObject* parent = nullptr);

  // Brings the formats in step; a document that does not hold the controller's text yet is left alone.
  void refresh();

 private:
  QPointer<MentionEditingController> _controller;
  QPointer<QTextDocument> _document;
  QTextCharFormat _mention;
};

}  // namespace app
