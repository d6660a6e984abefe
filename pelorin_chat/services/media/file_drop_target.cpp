/*
 * Filters drags down to local files and passes a drop's paths to a callback, showing a hint over
 * the child meanwhile. Enter, move and drop each extract the paths afresh, so no drag data is kept
 * between events. Child and hint are both sized by hand to the full widget, without a layout.
 */
#include "services/media/file_drop_target.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "app_ui_kit/panels.h"

namespace app {

QStringList localFilePaths(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // Other URLs are skipped: a file dragged together with a web link yields one path.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

FileDropTarget::FileDropTarget(QWidget* child, std::function<void(const QStringList&)> onDrop, QString hintText,
                               kit::Icon icon, int iconSize, QWidget* parent)
    : QWidget(parent), _child(child), _onDrop(std::move(onDrop)) {
  setAcceptDrops(true);
  child->setParent(this);
  _hint = new kit::FileDropHintOverlay(std::move(hintText), icon, iconSize);
  _hint->setParent(this);
  _hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  _hint->hide();
}

// Asks relative to this widget, so the answer holds even while the target itself is not on screen.
bool FileDropTarget::hintShown() const { return _hint->isVisibleTo(this); }

void FileDropTarget::dragEnterEvent(QDragEnterEvent* e) {
  if (localFilePaths(e->mimeData()).isEmpty()) return;
  e->acceptProposedAction();
  _hint->setGeometry(rect());
  _hint->show();
  _hint->raise();
}

void FileDropTarget::dragMoveEvent(QDragMoveEvent* e) {
  if (localFilePaths(e->mimeData()).isEmpty()) return;
  e->acceptProposedAction();
  // Every move redraws the hint over the target's current box.
  _hint->setGeometry(rect());
  if (!_hint->isVisibleTo(this)) _hint->show();
  _hint->raise();
  _hint->update();
}

void FileDropTarget::dragLeaveEvent(QDragLeaveEvent*) { _hint->hide(); }

void FileDropTarget::dropEvent(QDropEvent* e) {
  // Qt sends no leave event after a drop, so the hint must be hidden here, before the early
  // return.
  _hint->hide();
  const QStringList paths = localFilePaths(e->mimeData());
  if (paths.isEmpty()) return;
  e->acceptProposedAction();
  if (_onDrop) _onDrop(paths);
}

void FileDropTarget::resizeEvent(QResizeEvent*) {
  _child->setGeometry(rect());
  _hint->setGeometry(rect());
}

}  // namespace app
