#pragma once
// The application's end of one companion connection: opened on a connect
// worker, its reader's chunks reach the Qt main thread in order (posted, so
// the main thread never waits on the pipe) and become lines there; sendLine
// queues a line for the writer; close cancels the I/O and waits at most
// 400 ms for the workers without blocking the event loop. Malformed UTF-8 or
// a line over 32 MiB fails the lines and cancels the I/O: nothing more is
// read from that peer.

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <qcorotask.h>
#include <string>

#include "hv_ipc/line_stream.h"
#include "hv_ipc/pipe_connection.h"

namespace app {

class NamedPipeChannel : public QObject {
  Q_OBJECT
 public:
  // Fails with a std::runtime_error whose text is the open failure's
  // ("hv_ipc: cannot open pipe \\.\pipe\hushvane" when no server answered).
  static QCoro::Task<std::unique_ptr<NamedPipeChannel>> connect(
      std::string address, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  static QCoro::Task<std::unique_ptr<NamedPipeChannel>> connect();
  ~NamedPipeChannel() override;

  // Queues one line (its bytes and LF); does nothing once closed.
  void sendLine(const std::string& text);
  // Idempotent: cancels the I/O, waits for both workers (at most 400 ms),
  // releases the handle and ends the lines.
  QCoro::Task<> close();
  bool closed() const { return _closed; }
  // The verified server's executable (empty when unknown).
  const std::string& serverExecutable() const { return _serverExecutable; }
  // The workers have ended and the handle is closed (for tests).
  bool handleReleased() const { return _connection->handleClosed(); }

 signals:
  // The lines stream: each line (UTF-8), then one error or the end.
  void lineReceived(const std::string& line);
  void linesFailed(app::HvLineError error);
  void linesEnded();
  // Internal: close's wait is over.
  void closeWaitEnded();

 private:
  NamedPipeChannel(std::unique_ptr<PipeIo> io, std::string serverExecutable);
  void onChunk(std::string chunk);
  void onBytesEnd();

  struct Relay;
  std::shared_ptr<Relay> _relay;
  LinesFromBytes _lines;
  std::unique_ptr<PipeConnection> _connection;
  bool _closed = false;
  bool _linesOpen = true;
  std::string _serverExecutable;
};

}  // namespace app
