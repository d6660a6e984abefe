// The protocol client against the test companion.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "hv_ipc/client.h"
#include "peer_process.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

std::unique_ptr<HvIpcClient> connectClient(PeerProcess& peer) {
  std::unique_ptr<HvIpcClient> client = runTask(HvIpcClient::connect(peer.address()));
  // The companion's report of the link is awaited here, so that its later commands act on this
  // connection.
  peer.waitFor([](const HvJson& r) { return r.contains("connected"); });
  return client;
}

// A call run in the background: its result or error once it has ended.
struct Outcome {
  // A call that ends with an HvIpcError fills error, and one that succeeds fills result; done is
  // set in both cases.
  std::optional<HvJson> result;
  std::optional<HvIpcError> error;
  bool done = false;
};

// The coroutine writes through outcome and order after it has been suspended, so both must outlive
// it. An exception other than HvIpcError stays in the task and leaves done false.
QCoro::Task<> record(QCoro::Task<HvJson> call, Outcome* outcome, std::vector<int>* order, int tag) {
  try {
    outcome->result = co_await std::move(call);
  } catch (const HvIpcError& e) {
    outcome->error = e;
  }
  outcome->done = true;
  // The tag is noted on completion, so order shows the sequence in which calls ended, not the one
  // in which they began.
  if (order) order->push_back(tag);
}

std::string raw(const HvJson& line) { return line.dump(); }

TEST(HvIpcClientIntegration, MatchesResponsesByIdInAnyOrderAndDecodesErrors) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  // In manual mode the companion does not answer by itself, so the test decides on the answers and
  // their order. The sync makes sure the mode is in force before the first call.
  peer.command({{"cmd", "manual"}});
  peer.sync();
  // Sized up front because each call keeps the address of its element; a vector that grew would
  // move them.
  std::vector<Outcome> outcomes(6);
  std::vector<int> order;
  std::vector<QCoro::Task<>> running;
  // Ids start at 1 on a new connection, so the tag i + 1 equals the id of the call.
  for (int i = 0; i < 6; ++i) running.push_back(record(client->call("probe"), &outcomes[i], &order, i + 1));
  // All six requests must have arrived first, so that each answer meets a call that is waiting for
  // it.
  ASSERT_TRUE(spinUntil([&] { return peer.linesReceived().size() == 6; }));
  const std::vector<std::string> answers = {
      raw({{"id", 3}, {"result", {{"n", 3}}}}),
      raw({{"id", "1"}, {"result", HvJson::object()}}),  // a text id: neither response nor event
      raw({{"id", 1}, {"result", {{"n", 1}}}}),
      raw({{"id", 2}, {"result", "not an object"}}),
      raw({{"id", 4}, {"error", {{"message", "x"}}}}),
      raw({{"id", 5}, {"error", {{"code", "locked"}}}}),
      raw({{"id", 6}, {"error", {{"code", "denied"}, {"message", {{"not", "a text"}}}}}}),
      raw({{"id", 6}, {"result", {{"n", 6}}}}),  // a second answer: no call waits for it
  };
  std::string all;
  for (const std::string& line : answers) all += line + "\n";
  // All answers go out as one text, which fixes their order on the pipe.
  peer.command({{"cmd", "send"}, {"text", all}});
  ASSERT_TRUE(spinUntil([&] { return order.size() == 6; }));
  // The order of the answers, not of the calls: 3 came first, the text id "1" matched nothing, and
  // the second answer to 6 added no entry.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 4, 5, 6}));
  EXPECT_EQ(outcomes[2].result->dump(), R"({"n":3})");
  EXPECT_EQ(outcomes[0].result->dump(), R"({"n":1})");
  // Id 2 was answered with a text as its result, which is read as an empty object.
  EXPECT_EQ(outcomes[1].result->dump(), "{}");
  // Id 4 came without a code, which reads as "internal" while its message is kept. Ids 5 and 6 had
  // no usable message, so their code stands in for it.
  EXPECT_EQ(outcomes[3].error->code(), "internal");
  EXPECT_EQ(outcomes[3].error->message(), "x");
  EXPECT_EQ(outcomes[4].error->code(), "locked");
  EXPECT_EQ(outcomes[4].error->message(), "locked");
  EXPECT_EQ(outcomes[5].error->code(), "denied");
  EXPECT_EQ(outcomes[5].error->message(), "denied");
  // Neither the text id nor the surplus answer may end the connection.
  EXPECT_TRUE(client->connected());
  // Ids go on from 7 on this connection.
  // The companion reads its commands and the link apart: the sync makes sure
  // it answers on its own again before the next call reaches it.
  peer.command({{"cmd", "auto"}});
  peer.sync();
  EXPECT_TRUE(runTask(client->status()));
  EXPECT_EQ(peer.linesReceived().back(), R"({"id":7,"method":"status"})");
  runTask(client->close());
}

TEST(HvIpcClientIntegration, ALongLineParsedAsideKeepsItsPlaceAmongTheOthers) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  std::vector<QString> events;
  QObject::connect(client.get(), &HvIpcClient::eventReceived, [&](const HvIpcEvent& e) { events.push_back(e.event); });
  peer.command({{"cmd", "manual"}});
  peer.sync();
  std::vector<Outcome> outcomes(2);
  std::vector<int> order;
  QCoro::Task<> one = record(client->call("probe"), &outcomes[0], &order, 1);
  QCoro::Task<> two = record(client->call("probe"), &outcomes[1], &order, 2);
  ASSERT_TRUE(spinUntil([&] { return peer.linesReceived().size() == 2; }));
  // Two lines of over 600 KiB each stand before a short one, so a short line that overtook would
  // show in the order of events or of calls.
  const std::string fill(600 * 1024, 'x');
  peer.command({{"cmd", "send"},
                {"text", raw({{"event", "long"}, {"params", {{"fill", fill}}}}) + "\n" + raw({{"event", "short"}}) + "\n" +
                             raw({{"id", 1}, {"result", {{"fill", fill}}}}) + "\n" + raw({{"id", 2}, {"result", {{"n", 2}}}}) +
                             "\n"}});
  // The pipe ends right behind the last line; what was received before that must still be
  // delivered.
  peer.command({{"cmd", "drop"}});
  // Waits for the disconnect as well, so that no line is still on its way when the results are
  // compared.
  ASSERT_TRUE(spinUntil([&] { return order.size() == 2 && !client->connected(); }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ((*outcomes[0].result)["fill"].get<std::string>().size(), fill.size());
  EXPECT_EQ(events, (std::vector<QString>{"long", "short"}));
  runTask(client->close());
}

TEST(HvIpcClientIntegration, SendsRequestsInKeyOrderWithoutEmptyParams) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  // The middle argument is the token. It is absent here, so the request below carries a pairCode
  // and no token key.
  const HvHelloResult hello = runTask(client->hello("Pelorin", std::nullopt, QStringLiteral("4711")));
  EXPECT_TRUE(hello.paired);
  runTask(client->status());
  runTask(client->encrypt(HvJson{{"v", 1}}, "hi", "hv-2"));
  // The companion does the refusing: the request still goes out and uses id 4.
  EXPECT_EQ(ipcErrorOf(client->encryptFile("a.txt", std::nullopt, "/nonexistent", "hv-2")).code(), "bad_request");
  runTask(client->setPeerInfo("hv-2", std::nullopt, QStringLiteral("Bo")));
  runTask(client->outgoingResult(false, "p1", QStringLiteral("no_chat")));
  // The reason is given but must not be sent, because an accepted push carries none.
  runTask(client->outgoingResult(true, "p2", QStringLiteral("ignored")));
  const std::string pid = std::to_string(QCoreApplication::applicationPid());
  // Compared as raw text, so the order of keys counts too. The status request shows that empty
  // params are left out altogether.
  EXPECT_EQ(peer.linesReceived(), (std::vector<std::string>{
      R"({"id":1,"method":"hello","params":{"app":"pelorin_chat","name":"Pelorin","pairCode":"4711","caps":["outgoing_file","outgoing_result"],"pid":)" + pid + "}}",
      R"({"id":2,"method":"status"})",
      R"({"id":3,"method":"encrypt","params":{"recipient":"hv-2","plaintext":"hi","meta":{"type":"app_info","data":{"v":1}}}})",
      R"({"id":4,"method":"encryptFile","params":{"recipient":"hv-2","path":"/nonexistent","name":"a.txt"}})",
      R"({"id":5,"method":"setPeerInfo","params":{"address":"hv-2","name":"Bo"}})",
      R"({"id":6,"method":"outgoingResult","params":{"pushId":"p1","accepted":false,"reason":"no_chat"}})",
      R"({"id":7,"method":"outgoingResult","params":{"pushId":"p2","accepted":true}})",
  }));
  // Neither a name nor an avatar: refused before anything is sent.
  EXPECT_THROW(runTask(client->setPeerInfo("hv-2", std::nullopt, std::nullopt)), std::invalid_argument);
  runTask(client->show());
  peer.sync();
  // Id 8 follows directly on 7, so the refused setPeerInfo used up no id.
  EXPECT_EQ(peer.linesReceived().back(), R"({"id":8,"method":"show"})");
  runTask(client->close());
}

TEST(HvIpcClientIntegration, AKilledCompanionFailsEveryWaitingCallAndLaterCallsAtOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  bool eventsClosed = false;
  QObject::connect(client.get(), &HvIpcClient::eventsClosed, [&] { eventsClosed = true; });
  // Manual mode keeps the three calls waiting until the companion is killed.
  peer.command({{"cmd", "manual"}});
  peer.sync();
  std::vector<Outcome> outcomes(3);
  std::vector<QCoro::Task<>> running;
  for (Outcome& outcome : outcomes) running.push_back(record(client->call("status"), &outcome, nullptr, 0));
  // The calls must have reached the companion before the kill; otherwise the test might cover
  // calls that were never sent.
  ASSERT_TRUE(spinUntil([&] { return peer.linesReceived().size() == 3; }));
  peer.kill();
  ASSERT_TRUE(spinUntil([&] { return outcomes[0].done && outcomes[1].done && outcomes[2].done; }));
  for (const Outcome& outcome : outcomes) {
    ASSERT_TRUE(outcome.error.has_value());
    // Each waiting call ends with the same error; none may be left hanging.
    EXPECT_EQ(outcome.error->code(), "unavailable");
    EXPECT_EQ(outcome.error->message(), "connection closed");
  }
  EXPECT_FALSE(client->connected());
  EXPECT_TRUE(eventsClosed);
  // The event loop does not run between the call and the check, so done can be true only if the
  // call failed without suspending.
  Outcome late;
  QCoro::Task<> lateCall = record(client->call("status"), &late, nullptr, 0);
  EXPECT_TRUE(late.done);  // at once, without waiting for anything
  EXPECT_EQ(late.error->message(), "connection closed");
  runTask(client->close());
}

TEST(HvIpcClientIntegration, ConnectingWithoutACompanionIsUnavailable) {
  QTemporaryDir dir;
  // The channel's error text is kept as it is and gets the code "unavailable".
  const HvIpcError error = ipcErrorOf(HvIpcClient::connect((dir.path() + "/hushvane").toStdString()));
  EXPECT_EQ(error.code(), "unavailable");
  EXPECT_EQ(error.message(), "hv_ipc: cannot open pipe \\\\.\\pipe\\hushvane");
}

TEST(HvIpcClientIntegration, RepublishesEventsInOrderAndDropsNamelessOnes) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  std::vector<std::pair<QString, std::string>> events;
  QObject::connect(client.get(), &HvIpcClient::eventReceived,
                   [&](const HvIpcEvent& e) { events.emplace_back(e.event, e.params.dump()); });
  peer.command({{"cmd", "event"}, {"event", "who"}, {"params", {{"address", "hv-9"}}}});
  // An empty name makes the line neither event nor response, so it is missing from the list below.
  peer.command({{"cmd", "event"}, {"event", ""}});
  // Sent without params, which must arrive as {}.
  peer.command({{"cmd", "event"}, {"event", "who"}});
  peer.command({{"cmd", "event"}, {"event", "outgoing_message"},
                {"params", {{"pushId", "p1"}, {"recipient", "hv-2"}, {"armored", "A"}}}});
  peer.command({{"cmd", "quit"}});
  // Quitting announces itself with a last event and then ends the connection, so once the client
  // is disconnected the list of events is complete.
  ASSERT_TRUE(spinUntil([&] { return !client->connected(); }));
  EXPECT_EQ(events, (std::vector<std::pair<QString, std::string>>{
                        {"who", R"({"address":"hv-9"})"},
                        {"who", "{}"},
                        {"outgoing_message", R"({"pushId":"p1","recipient":"hv-2","armored":"A"})"},
                        {"shutting_down", "{}"},
                    }));
  runTask(client->close());
}

TEST(HvIpcClientIntegration, TheCompanionKeepsWhatTheApplicationReliesOn) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  // The status file and the start marker.
  QFile status(peer.folder() + "/.hv_ipc/hv_status.json");
  ASSERT_TRUE(status.open(QIODevice::ReadOnly));
  EXPECT_EQ(status.readAll(), R"({"identity":true})");
  EXPECT_TRUE(QFile::exists(peer.folder() + "/marker/hv_up.marker"));

  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  // Before a hello has paired the connection, getProfile is refused.
  EXPECT_EQ(ipcErrorOf(client->getProfile()).code(), "not_paired");
  const HvHelloResult paired = runTask(client->hello("Pelorin", std::nullopt, QStringLiteral("1234")));
  // The token is used again further down, so the test stops here if there is none.
  ASSERT_TRUE(paired.paired && paired.token);
  EXPECT_TRUE(peer.waitFor([](const HvJson& r) { return r.value("pairCode", "") == "1234"; }));
  EXPECT_TRUE(paired.launchPath.has_value());
  EXPECT_TRUE(runTask(client->status()));
  const HvProfile profile = runTask(client->getProfile());
  EXPECT_EQ(profile.address, "hv-peer-1");
  EXPECT_FALSE(profile.checkDigits.isEmpty());

  // Later steps build on this one companion: the armored text and the token are used again below,
  // so the order of the steps matters.
  const QString armored = runTask(client->encrypt(HvJson{{"app", "pelorin_chat"}}, "meet at six", "hv-2"));
  EXPECT_TRUE(armored.startsWith("-----BEGIN SECRET MESSAGE V1-----"));
  // White space before the armor must not keep the message from being opened.
  const HvDecryptResult opened = runTask(client->decrypt("  \n" + armored));
  EXPECT_EQ(opened.plaintext, "meet at six");
  // The companion opens its own message although it was meant for hv-2, so the sender is its own
  // address.
  EXPECT_EQ(opened.sender, "hv-peer-1");
  EXPECT_TRUE(opened.sentAt.has_value());

  QTemporaryDir exchange;
  QFile plain(exchange.path() + "/notes.txt");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("line one\nline two\n");
  plain.close();
  const HvEncryptFileResult sealed = runTask(client->encryptFile("notes.txt", QStringLiteral("for you"), plain.fileName(), "hv-2"));
  EXPECT_EQ(sealed.name, "notes.txt.hvf");
  QFile container(sealed.path);
  ASSERT_TRUE(container.open(QIODevice::ReadOnly));
  EXPECT_TRUE(container.read(4) == "HVF1");
  const HvDecryptFileResult unsealed = runTask(client->decryptFile(sealed.path));
  EXPECT_EQ(unsealed.name, "notes.txt");
  // "line one\n" and "line two\n" have 9 bytes each, 18 together.
  EXPECT_EQ(unsealed.size, 18);
  EXPECT_EQ(unsealed.note, "for you");
  QFile back(unsealed.path);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), "line one\nline two\n");

  // An avatar without a name is enough; the request test above sends a name without an avatar.
  EXPECT_TRUE(runTask(client->setPeerInfo("hv-2", QStringLiteral("QUJD"), std::nullopt)).applied);
  peer.command({{"cmd", "lock"}});
  peer.sync();
  EXPECT_EQ(ipcErrorOf(client->encrypt(HvJson::object(), "x", "hv-2")).code(), "locked");
  // Unlocked before the profile goes, so that the next "locked" stems from the missing identity
  // and not from the lock.
  peer.command({{"cmd", "unlock"}});
  peer.command({{"cmd", "profile"}});  // no profile any more
  peer.sync();
  const HvIpcError noIdentity = ipcErrorOf(client->decrypt(armored));
  // Code "locked" stands for two states; the message tells a missing identity apart.
  EXPECT_EQ(noIdentity.code(), "locked");
  EXPECT_EQ(noIdentity.message(), "no identity yet");
  // With the profile gone, the same status call that gave true above gives false.
  EXPECT_FALSE(runTask(client->status()));
  runTask(client->close());

  // The token it issued opens a later connection; after unlink it does not.
  std::unique_ptr<HvIpcClient> again = connectClient(peer);
  // The token alone is enough: no pair code is given on this second connection.
  EXPECT_TRUE(runTask(again->hello("Pelorin", paired.token)).paired);
  runTask(again->unlink());
  // The very token that was accepted two steps earlier is now refused. The refusal is a normal
  // answer with paired false, not an error.
  EXPECT_FALSE(runTask(again->hello("Pelorin", paired.token)).paired);
  EXPECT_FALSE(runTask(again->hello("Pelorin", QStringLiteral("never-issued"))).paired);
  // A token it revokes is refused; the user's unlink is told as an event.
  const HvHelloResult repaired = runTask(again->hello("Pelorin", std::nullopt, QStringLiteral("5678")));
  // The new token must differ from the unlinked one, or the revocation below would prove nothing.
  ASSERT_TRUE(repaired.paired && repaired.token && *repaired.token != *paired.token);
  peer.command({{"cmd", "revoke"}, {"token", repaired.token->toStdString()}});
  // Without the sync, the hello could reach the companion before the revocation does.
  peer.sync();
  EXPECT_FALSE(runTask(again->hello("Pelorin", repaired.token)).paired);
  std::vector<QString> events;
  QObject::connect(again.get(), &HvIpcClient::eventReceived, [&](const HvIpcEvent& e) { events.push_back(e.event); });
  peer.command({{"cmd", "unlinkByUser"}});
  // The event comes unasked, so the test has to wait for it instead of for an answer.
  ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<QString>{"unlinked"});
  peer.command({{"cmd", "pairing"}, {"approve", false}});
  peer.sync();
  // A declined pairing also comes back as paired false; the last test covers the form with an
  // error.
  EXPECT_FALSE(runTask(again->hello("Pelorin", std::nullopt, QStringLiteral("9999"))).paired);
  runTask(again->close());
}

TEST(HvIpcClientIntegration, DelayedAnswersStillReachTheirCalls) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  // The companion holds back its answers for 200 ms, so both calls are waiting at the same time.
  peer.command({{"cmd", "delay"}, {"ms", 200}});
  peer.sync();
  Outcome first, second;
  QElapsedTimer elapsed;
  elapsed.start();
  QCoro::Task<> one = record(client->call("status"), &first, nullptr, 0);
  QCoro::Task<> two = record(client->call("nothing_such"), &second, nullptr, 0);
  ASSERT_TRUE(spinUntil([&] { return first.done && second.done; }));
  EXPECT_GE(elapsed.elapsed(), 200);
  EXPECT_EQ(first.result->dump(), R"({"identity":true})");
  // The connection never said hello. status is answered all the same, while an unknown method is
  // refused for the missing pairing before its name matters.
  EXPECT_EQ(second.error->code(), "not_paired");
  runTask(client->close());
}

TEST(HvIpcClientIntegration, TheCompanionMayAnswerARejectedTokenOrADeclineWithAnError) {
  // The flags turn both refusals into errors. Without them, as seen above, a rejected token or a
  // declined pairing gives a hello result with paired false, so the application has to cope with
  // both forms.
  PeerProcess peer(PeerProcess::Start{.flags = {"--bad-token-error", "--decline", "--decline-error"}});
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<HvIpcClient> client = connectClient(peer);
  // A rejected token gives "bad_request" and a declined pairing "denied", so the two can be told
  // apart by code. The second hello also shows that the first error left the connection usable.
  EXPECT_EQ(ipcErrorOf(client->hello("Pelorin", QStringLiteral("tok-404"))).code(), "bad_request");
  EXPECT_EQ(ipcErrorOf(client->hello("Pelorin", std::nullopt, QStringLiteral("1111"))).code(), "denied");
  runTask(client->close());
}

}  // namespace
}  // namespace app
