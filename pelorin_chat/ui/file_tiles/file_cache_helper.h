#pragma once
// Temporary files of ready files whose bytes are in memory only, for the
// components that need a path (opening with the system, sharing, the video
// and audio players).

#include <QByteArray>
#include <QString>
#include <qcorotask.h>

namespace app {

class FileCacheHelper {
 public:
  // "tt-<id>-<micros><ext>" in the decrypted files' folder of the run (which
  // quitting, signing out and the next start empty; the bytes may be a
  // container's plaintext), written on a worker, once per upload id and run:
  // a remembered file that still exists is returned as it is. The extension
  // is the media cache's rule with the name's case kept. Fails with
  // std::logic_error "no RAM bytes for uploadId=<id> (large file)" when the
  // bytes are empty and no file is remembered.
  static QCoro::Task<QString> writeBytesToTemp(QByteArray bytes, QString contentType, QString fileName, qint64 uploadId);
};

}  // namespace app
