#pragma once
// A devserver process of the test's own, started with a state file so that
// the test can stop it and start it again on the same port with its worlds
// and socket token key kept: a real restart, which the shared fixture's
// server (used by other test programs at the same time) cannot take.
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace app::test {

class OwnDevserver {
 public:
  ~OwnDevserver() { stop(); }

  // Port 0 picks a free one (the first start); false when it did not listen
  // within 15 s.
  bool start(int port = 0) {
    QStringList args{QStringLiteral(PELORIN_DEVSERVER_JS), QStringLiteral("--port"), QString::number(port),
                     QStringLiteral("--tls-dir"), QFileInfo(qEnvironmentVariable("PELORIN_CA_FILE")).absolutePath(),
                     QStringLiteral("--state-file"), _dir.filePath(QStringLiteral("state.bin"))};
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QStringLiteral(PELORIN_NODE_EXECUTABLE), args);
    if (!_process.waitForStarted(5000)) return false;
    static const QRegularExpression listening(QStringLiteral("listening on (\\d+)"));
    QByteArray out;
    while (_process.waitForReadyRead(15000)) {
      out += _process.readAll();
      if (const auto m = listening.match(QString::fromUtf8(out)); m.hasMatch()) {
        _port = m.captured(1).toInt();
        QFile file(portFile());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray::number(_port)) > 0;
      }
    }
    qWarning("devserver did not start: %s", out.constData());
    return false;
  }
  // A clean stop (SIGTERM), which writes the state file.
  bool stop() {
    if (_process.state() == QProcess::NotRunning) return true;
    _process.terminate();
    return _process.waitForFinished(10000) && _process.exitCode() == 0;
  }
  int port() const { return _port; }
  // The file naming the port, as the fixture's server writes its own.
  QString portFile() const { return _dir.filePath(QStringLiteral("port")); }

 private:
  QTemporaryDir _dir;
  QProcess _process;
  int _port = 0;
};

}  // namespace app::test
