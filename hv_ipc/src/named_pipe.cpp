/*
 * Joins the pipe's workers to the channel's thread. The workers reach the channel only through the
 * shared Relay, which queues each chunk as an event; onChunk then feeds the line splitter, whose
 * callbacks emit the signals. connect opens the pipe on a pool thread and builds the channel after
 * resuming. close and the destructor both start the connection's shutdown, but only close waits
 * for its outcome.
 */
#include "hv_ipc/named_pipe.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <stdexcept>

#include "hv_ipc/endpoint.h"

namespace app {

// Hands the workers' news to the channel on its thread, for as long as the
// channel exists.
struct NamedPipeChannel::Relay {
  std::mutex mutex;
  NamedPipeChannel* target = nullptr;

  // call(channel) runs on the channel's thread.
  template <typename F>
  void post(F call) {
    // Held while posting, so the destructor cannot clear target and go on between the test and the
    // post. Qt drops the queued call if the channel is gone before delivery.
    std::lock_guard lock(mutex);
    if (!target) return;
    NamedPipeChannel* channel = target;
    QMetaObject::invokeMethod(
        channel, [channel, call = std::move(call)]() mutable { call(channel); }, Qt::QueuedConnection);
  }
};

QCoro::Task<std::unique_ptr<NamedPipeChannel>> NamedPipeChannel::connect() {
  return connect(HvIpcEndpoint::pipeAddress());
}

QCoro::Task<std::unique_ptr<NamedPipeChannel>> NamedPipeChannel::connect(std::string address,
                                                                         std::chrono::milliseconds limit) {
  QFuture<std::shared_ptr<PipeOpenResult>> opening = QtConcurrent::run(
      [](std::string where, std::chrono::milliseconds within) {
        // Shared because the result owns a unique_ptr and cannot be copied out of the future.
        return std::make_shared<PipeOpenResult>(openClientPipe(where, within));
      },
      std::move(address), limit);
  std::shared_ptr<PipeOpenResult> opened = co_await opening;
  if (!opened->io) throw std::runtime_error(opened->failure);
  // The constructor is private, out of reach of make_unique.
  co_return std::unique_ptr<NamedPipeChannel>(
      new NamedPipeChannel(std::move(opened->io), std::move(opened->serverExecutable)));
}

NamedPipeChannel::NamedPipeChannel(std::unique_ptr<PipeIo> io, std::string serverExecutable)
    : _relay(std::make_shared<Relay>()),
      _lines(linesFromBytes({
          .line = [this](std::string line) { emit lineReceived(line); },
          .error =
              [this](HvLineError error) {
                // The rest of the connection is not read: its owner closes it.
                _linesOpen = false;
                _connection->cancelIo();
                emit linesFailed(error);
              },
          .done =
              [this] {
                _linesOpen = false;
                emit linesEnded();
              },
      })),
      _serverExecutable(std::move(serverExecutable)) {
  // Set before the connection starts its workers; news posted earlier would be lost.
  _relay->target = this;
  std::shared_ptr<Relay> relay = _relay;
  _connection = std::make_unique<PipeConnection>(
      std::move(io),
      PipeCallbacks{
          .bytes = [relay](std::string chunk) {
            relay->post([chunk = std::move(chunk)](NamedPipeChannel* channel) mutable { channel->onChunk(std::move(chunk)); });
          },
          .end = [relay] { relay->post([](NamedPipeChannel* channel) { channel->onBytesEnd(); }); },
      });
}

NamedPipeChannel::~NamedPipeChannel() {
  {
    std::lock_guard lock(_relay->mutex);
    // Cleared first: from here on the workers' posts do nothing while the connection shuts down.
    _relay->target = nullptr;
  }
  _connection->close();
}

void NamedPipeChannel::sendLine(const std::string& text) {
  if (_closed) return;
  _connection->send(lineToBytes(text));
}

void NamedPipeChannel::onChunk(std::string chunk) {
  if (_closed) return;
  _lines.add(chunk);
}

void NamedPipeChannel::onBytesEnd() {
  if (_closed) return;
  _lines.close();
}

QCoro::Task<> NamedPipeChannel::close() {
  if (_closed) co_return;
  // Set before waiting: chunks already queued are then ignored, and a second close returns at once
  // without waiting.
  _closed = true;
  QPointer self(this);
  std::shared_ptr<Relay> relay = _relay;
  auto waited = qCoro(this, &NamedPipeChannel::closeWaitEnded);
  _connection->close([relay](bool) { relay->post([](NamedPipeChannel* channel) { emit channel->closeWaitEnded(); }); });
  co_await waited;
  if (!self) co_return;
  // Ends the lines only if no end or error did so before; an unfinished last line is still handed
  // on.
  if (_linesOpen) _lines.close();
}

}  // namespace app
