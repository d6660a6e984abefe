#pragma once
// The one-line card of a file message (icon, file name and size) until the
// file tile exists, and the size format it shows.

#include <QWidget>

#include "models/message_meta.h"

namespace app {

class FileCardLine : public QWidget {
  Q_OBJECT
 public:
  explicit FileCardLine(FileMessageMeta meta, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(240, 40); }
  // "report.pdf · 1.2 MB"
  QString lineText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  FileMessageMeta _meta;
};

// 0 B, 12 KB, 1.2 MB, 3.4 GB (1024 steps).
QString formatFileSize(qint64 bytes);

}  // namespace app
