/*
 * Runs the peer program as a child process, gathers its standard output into a growing list of
 * JSON reports, and lets a test send commands and wait for reports. Waiting turns the Qt event
 * loop, whose read signal appends new reports, and then tests those not yet looked at.
 * Construction waits for the peer's ready report, but a timeout only leaves the ready flag false,
 * so callers have to check it.
 */
#include "peer_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/qt_test_support.h"

namespace app {

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of 0.
bool spinUntil(const std::function<bool()>& condition, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

PeerProcess::PeerProcess(Start start) {
  testing_support::ensureCoreApp();
  _folder = _dir.path();
  if (!start.user.isEmpty()) {
    // A folder of the other user's, where it creates its socket.
    _folder = _dir.path() + QStringLiteral("/foreign");
    QDir().mkpath(_folder);
    const QByteArray user = start.user.toUtf8();
    // Giving a folder away needs root. The temporary folder above it then gets mode 0711, so the
    // other user can pass through but not list it.
    QProcess::execute(QStringLiteral("chown"), {start.user, _folder});
    ::chmod(QFile::encodeName(_dir.path()).constData(), 0711);
  }
  if (!start.sharedFolder.isEmpty()) _folder = start.sharedFolder;
  // A given address replaces only the socket; the status, marker and output paths still follow the
  // folder.
  _address = start.address.empty() ? (_folder + QStringLiteral("/run/hushvane")).toStdString() : start.address;
  QStringList args = {QStringLiteral("--pipe"), QString::fromStdString(_address),
                      QStringLiteral("--status"), _folder + QStringLiteral("/.hv_ipc/hv_status.json"),
                      QStringLiteral("--marker"), _folder + QStringLiteral("/marker/hv_up.marker"),
                      QStringLiteral("--out"), _folder + QStringLiteral("/out")};
  args += start.flags;
  const QString program = QStringLiteral(HV_TEST_PEER_PATH);
  _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { readReports(); });
  if (start.user.isEmpty()) {
    _process.start(program, args);
  } else {
    _process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), start.user, QStringLiteral("--"), program} + args);
  }
  _ready = waitFor([](const HvJson& r) { return r.contains("ready"); }, 10000).has_value();
}

PeerProcess::~PeerProcess() {
  // The process must end here, while _buffer and _reports exist: they are declared after _process,
  // so they are destroyed before it, yet its read signal uses both.
  if (_process.state() != QProcess::NotRunning) {
    _process.closeWriteChannel();
    if (!_process.waitForFinished(3000)) {
      _process.kill();
      _process.waitForFinished(3000);
    }
  }
}

void PeerProcess::readReports() {
  _buffer += _process.readAllStandardOutput();
  // One read may hold several reports or part of one: after {"a":1}, LF and {"b" the first is
  // parsed and {"b" stays buffered for the next read.
  for (qsizetype end = _buffer.indexOf('\n'); end >= 0; end = _buffer.indexOf('\n')) {
    const QByteArray line = _buffer.left(end);
    _buffer.remove(0, end + 1);
    // With exceptions off, text that is not JSON parses to a discarded value, which is no object
    // and is skipped.
    HvJson report = HvJson::parse(line.toStdString(), nullptr, false);
    if (report.is_object()) _reports.push_back(std::move(report));
  }
}

void PeerProcess::command(const HvJson& command) {
  // dump() escapes line breaks inside strings, so each command stays on one line.
  _process.write(QByteArray::fromStdString(command.dump() + "\n"));
  _process.waitForBytesWritten(1000);
}

void PeerProcess::sync() {
  // The rising number ties the answer to this ping; waitFor searches from the first report, where
  // answers to older pings remain.
  const int seq = ++_seq;
  command({{"cmd", "ping"}, {"seq", seq}});
  waitFor([seq](const HvJson& r) { return r.value("done", "") == "ping" && r.value("seq", 0) == seq; });
}

std::optional<HvJson> PeerProcess::waitFor(const std::function<bool(const HvJson&)>& match, int limitMs,
                                           std::size_t from) {
  std::optional<HvJson> found;
  // Kept outside the condition, so repeated rounds do not test a report twice. Reports already
  // collected match too; to await a new one, pass a reportCount() taken before the command.
  std::size_t seen = from;
  spinUntil(
      [&] {
        for (; seen < _reports.size(); ++seen) {
          if (match(_reports[seen])) {
            found = _reports[seen];
            return true;
          }
        }
        return false;
      },
      limitMs);
  return found;
}

std::vector<HvJson> PeerProcess::reportsWith(const char* key) const {
  std::vector<HvJson> found;
  for (const HvJson& report : _reports) {
    if (report.contains(key)) found.push_back(report);
  }
  return found;
}

std::vector<std::string> PeerProcess::linesReceived() const {
  std::vector<std::string> lines;
  for (const HvJson& report : _reports) {
    if (report.contains("line")) lines.push_back(report["line"].get<std::string>());
  }
  return lines;
}

void PeerProcess::kill() {
  _process.kill();
  _process.waitForFinished(3000);
}

void PeerProcess::moveSocketTo(const std::string& path) {
  // The path must contain a slash, since the part before the last one is created as the folder.
  QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
  ::chmod(path.substr(0, path.rfind('/')).c_str(), 0700);
  // A rename keeps the listening socket itself, so the peer goes on serving under the new name;
  // the address changes only when the rename succeeded.
  if (std::rename(_address.c_str(), path.c_str()) == 0) _address = path;
}

}  // namespace app
