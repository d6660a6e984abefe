#pragma once
// The application's side of the companion protocol over one connection:
// requests with ids from 1, responses matched to the waiting calls by id
// (in any order), error responses and the loss of the link as HvIpcError,
// results decoded into records, and the companion's events as a signal. No
// retries and no time-outs: the link service decides those. Runs on the Qt
// main thread; only the channel's workers run elsewhere, and the parse of a
// line of 256 KiB or more, which would hold the event loop for frames.

#include <QObject>
#include <QString>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "hv_ipc/hv_ipc_error.h"
#include "hv_ipc/named_pipe.h"
#include "hv_ipc/protocol.h"

namespace app {

class HvIpcClient : public QObject {
  Q_OBJECT
 public:
  // Opens a channel; every failure is HvIpcError "unavailable" with the
  // failure's text.
  static QCoro::Task<std::unique_ptr<HvIpcClient>> connect(
      std::string address, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  static QCoro::Task<std::unique_ptr<HvIpcClient>> connect();
  explicit HvIpcClient(std::unique_ptr<NamedPipeChannel> channel);
  ~HvIpcClient() override;

  bool connected() const { return _connected; }
  bool eventsOpen() const { return _eventsOpen; }
  // The executable of the server that was verified at connect (empty when unknown).
  std::string serverExecutable() const;
  // Fails at once with "unavailable" / "connection closed" when not
  // connected; else sends the request and waits for its response.
  QCoro::Task<HvJson> call(QString method, HvJson params = HvJson::object());
  // Not connected from here on; closes the channel (waiting calls fail as
  // its lines end), then the events.
  QCoro::Task<> close();

  QCoro::Task<HvHelloResult> hello(QString name, std::optional<QString> token = std::nullopt,
                                   std::optional<QString> pairCode = std::nullopt,
                                   std::optional<QString> avatar = std::nullopt);
  QCoro::Task<bool> status();
  QCoro::Task<HvProfile> getProfile();
  QCoro::Task<QString> encrypt(HvJson appInfo, QString plaintext, QString recipient);
  QCoro::Task<HvDecryptResult> decrypt(QString armored);
  QCoro::Task<HvEncryptFileResult> encryptFile(QString name, std::optional<QString> note, QString path,
                                               QString recipient);
  QCoro::Task<HvDecryptFileResult> decryptFile(QString path);
  // Fails with std::invalid_argument before sending when both are absent.
  QCoro::Task<HvPeerInfoResult> setPeerInfo(QString address, std::optional<QString> avatarBase64,
                                            std::optional<QString> name);
  QCoro::Task<HvJson> show();
  QCoro::Task<HvJson> unlink();
  QCoro::Task<HvJson> outgoingResult(bool accepted, QString pushId, std::optional<QString> reason);

  // One waiting call's completion.
  struct Pending {
    std::optional<HvJson> result;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;
  };

 signals:
  // The events stream, in arrival order; eventsClosed once when it ends.
  void eventReceived(const app::HvIpcEvent& event);
  void eventsClosed();

 private:
  void onLine(const std::string& line);
  void onLinesOver();
  void drainInbox();
  void handle(HvIpcIncoming incoming);
  void onDisconnected();
  void closeEvents();

  // Lines (or the end of the lines, as none) in arrival order; a long line
  // is parsed on a worker while later ones wait behind it.
  std::deque<std::optional<std::string>> _inbox;
  bool _parsingOnWorker = false;

  std::unique_ptr<NamedPipeChannel> _channel;
  std::map<qint64, std::shared_ptr<Pending>> _pending;
  qint64 _nextId = 1;
  bool _connected = true;
  bool _eventsOpen = true;
};

}  // namespace app
