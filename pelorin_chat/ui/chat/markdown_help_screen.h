#pragma once
// The formatting help: for each construct of the message markdown its name,
// the text to type (selectable, to copy) and how a received bubble shows it.
// The fourteen examples are built from the current language's texts.

#include <QList>
#include <QString>
#include <QWidget>

namespace app {

class AppLocalizations;

struct FormatExample {
  QString title;
  QString source;
};
QList<FormatExample> markdownHelpExamples(const AppLocalizations& texts);

class MarkdownHelpScreen : public QWidget {
  Q_OBJECT
 public:
  explicit MarkdownHelpScreen(QWidget* parent = nullptr);
  // The selectable sources and the rendered previews, in example order.
  QList<QWidget*> sourceViews() const { return _sources; }
  QList<QWidget*> previewViews() const { return _previews; }

 private:
  QList<QWidget*> _sources;
  QList<QWidget*> _previews;
};

// Opens the help as an app screen.
void openMarkdownHelp(QWidget* context);

}  // namespace app
