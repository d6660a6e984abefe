#pragma once
// A view around a child that takes files dragged from the desktop: while
// local files are dragged over it, the kit's FileDropHintOverlay (icon and
// text) lies over the child without taking pointer input; a drop hands the
// local paths to the action (files and folders alike, in their order, none
// filtered), a drag that leaves removes the hint; every move redraws it over
// the target's current box.

#include <QStringList>
#include <QWidget>
#include <functional>

#include "app_ui_kit/paint.h"

class QMimeData;

namespace kit {
class FileDropHintOverlay;
}

namespace app {

class FileDropTarget : public QWidget {
  Q_OBJECT
 public:
  FileDropTarget(QWidget* child, std::function<void(const QStringList& paths)> onDrop, QString hintText,
                 kit::Icon icon = kit::Icon::file, int iconSize = 48, QWidget* parent = nullptr);
  QWidget* child() const { return _child; }
  bool hintShown() const;

 protected:
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _child;
  std::function<void(const QStringList&)> _onDrop;
  kit::FileDropHintOverlay* _hint;
};

// The local file paths among the dragged data.
QStringList localFilePaths(const QMimeData* data);

}  // namespace app
