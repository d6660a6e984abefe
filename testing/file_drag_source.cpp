// A desktop drag source for the program tests: a small window that, when the
// pointer is pressed in it, drags the files named on the command line (file
// URLs) through the window system's own drag and drop. Prints the action the
// drop target accepted when the drag ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class FileDragSource : public QWidget {
 public:
  explicit FileDragSource(QList<QUrl> urls) : _urls(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(_urls);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("drag ended accepted=%s\n", action == Qt::IgnoreAction ? "no" : "yes");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> _urls;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  FileDragSource source(std::move(urls));
  source.setWindowTitle(QStringLiteral("file drag source"));
  source.resize(120, 120);
  source.show();
  return app.exec();
}
