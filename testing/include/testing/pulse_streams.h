#pragma once
// The playing streams of this test process on the test sound server (the
// "pulseaudio" fixture), read with pactl; other tests' streams on the same
// server are left out.

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QStringList>

namespace testing_support {

inline QString pactlOutput(const QStringList& args) {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), args);
  if (!pactl.waitForFinished(5000)) return {};
  return QString::fromUtf8(pactl.readAllStandardOutput());
}

// The sink name of each of this process's sink inputs, in the server's order.
inline QStringList ownStreamSinks() {
  QHash<QString, QString> sinkByIndex;
  for (const QString& line : pactlOutput({"list", "short", "sinks"}).split('\n', Qt::SkipEmptyParts)) {
    const QStringList cols = line.split('\t');
    if (cols.size() > 1) sinkByIndex.insert(cols[0], cols[1]);
  }
  const QString ownPid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
  QStringList sinks;
  QString sink;
  for (const QString& raw : pactlOutput({"list", "sink-inputs"}).split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("Sink Input #"))) sink.clear();
    if (line.startsWith(QLatin1String("Sink: "))) sink = sinkByIndex.value(line.mid(6), line.mid(6));
    if (line == ownPid) sinks << sink;
  }
  return sinks;
}

}  // namespace testing_support
