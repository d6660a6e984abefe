#pragma once
// The process's resident memory from /proc (Linux): "VmRSS:" now, "VmHWM:"
// the peak since resetPeakResident().
#include <QByteArray>
#include <QFile>

namespace app::test {

inline qint64 residentKb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

inline void resetPeakResident() {
  QFile clear("/proc/self/clear_refs");
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace app::test
