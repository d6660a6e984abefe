#pragma once
// The test companion as a child process: started on a socket in a private
// temporary folder, driven by JSON commands on its standard input; its
// reports (JSON lines) are collected as they arrive.

#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hv_ipc/hv_ipc_error.h"
#include "hv_ipc/protocol.h"
#include "testing/qt_test_support.h"

namespace app {

class PeerProcess {
 public:
  struct Start {
    QStringList flags;
    // Run as this user (runuser, as root) in a folder of that user's.
    QString user;
    // Serve this socket in place of one in the peer's own folder.
    std::string address;
    // Keep the status file, the start marker and the output in this folder
    // (a companion started again shares them), else in the peer's own.
    QString sharedFolder;
  };
  PeerProcess() : PeerProcess(Start{}) {}
  explicit PeerProcess(Start start);
  ~PeerProcess();

  // Where the client connects.
  const std::string& address() const { return _address; }
  const QString& folder() const { return _folder; }
  bool ready() const { return _ready; }

  void command(const HvJson& command);
  // Sends a ping and waits until the peer has done every earlier command.
  void sync();
  // The first report from index "from" on that matches; waits up to the limit.
  std::optional<HvJson> waitFor(const std::function<bool(const HvJson&)>& match, int limitMs = 5000,
                                std::size_t from = 0);
  std::size_t reportCount() const { return _reports.size(); }
  // Every report that holds the key, in order.
  std::vector<HvJson> reportsWith(const char* key) const;
  // The lines the peer has received, in order.
  std::vector<std::string> linesReceived() const;
  void kill();
  // Moves the socket to another path (the client's private folder).
  void moveSocketTo(const std::string& path);

 private:
  void readReports();

  QTemporaryDir _dir;
  QString _folder;
  std::string _address;
  QProcess _process;
  QByteArray _buffer;
  std::vector<HvJson> _reports;
  bool _ready = false;
  int _seq = 0;
};

// The HvIpcError a task fails with ("none" when it succeeds).
template <typename T>
HvIpcError ipcErrorOf(QCoro::Task<T>&& task) {
  try {
    testing_support::runTask(std::move(task));
  } catch (const HvIpcError& e) {
    return e;
  }
  return HvIpcError("none", "the call succeeded");
}

// Runs the event loop until the condition holds or the limit passes.
bool spinUntil(const std::function<bool()>& condition, int limitMs = 5000);

}  // namespace app
