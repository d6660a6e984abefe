#pragma once
// The real gateway of the calls' namespace as the tests and benches use it:
// one request of its admin API, the room token they add, a room made
// through the plug-in's own "create" by a session of our client, and
// publishers named by their displays. The
// addresses and the admin secret come from the fixture's environment.

#include <QTest>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/calls/janus/janus_client.h"
#include "services/calls/video_room_controller.h"
#include "testing/qt_test_support.h"

namespace calls_test {

inline const QString kRoomToken = QStringLiteral("pelorin-room-token");

// Publishers' names as their displays, as no user directory is asked.
class DisplayNames : public app::FeedBriefResolver {
 public:
  QCoro::Task<app::FeedBrief> decodeUserBrief(std::optional<QString> display) override {
    co_return app::FeedBrief{display.value_or(QStringLiteral("stranger")), std::nullopt};
  }
};

// The reply of one admin request (an empty object when none came in 10 s).
inline nlohmann::ordered_json adminRequest(nlohmann::ordered_json request) {
  QWebSocket socket;
  QWebSocketHandshakeOptions options;
  options.setSubprotocols({QStringLiteral("janus-admin-protocol")});
  std::optional<nlohmann::ordered_json> reply;
  QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                   [&reply](const QString& text) { reply = nlohmann::ordered_json::parse(text.toStdString()); });
  QObject::connect(&socket, &QWebSocket::connected, &socket, [&] {
    request["transaction"] = "admin";
    request["admin_secret"] = qEnvironmentVariable("PELORIN_CALLS_JANUS_ADMIN_SECRET").toStdString();
    socket.sendTextMessage(QString::fromStdString(request.dump()));
  });
  socket.open(QUrl(qEnvironmentVariable("PELORIN_CALLS_JANUS_ADMIN_URL")), options);
  if (!QTest::qWaitFor([&] { return reply.has_value(); }, 10000)) return nlohmann::ordered_json::object();
  return *reply;
}

// Lets the room token open sessions of the video-room plug-in; true when the gateway took it.
inline bool addRoomToken() {
  const nlohmann::ordered_json added = adminRequest(
      {{"janus", "add_token"}, {"token", kRoomToken.toStdString()}, {"plugins", {"janus.plugin.videoroom"}}});
  return added.value("janus", "") == "success";
}

// Creates the room; true when the gateway answered "created".
inline bool createRoom(app::Clock& clock, app::webrtc::Engine& engine, qint64 room) {
  app::janus::JanusClientOptions options;
  options.url = QUrl(qEnvironmentVariable("PELORIN_CALLS_JANUS_URL"));
  options.token = kRoomToken;
  auto client = std::make_shared<app::janus::JanusClient>(clock, engine, options);
  auto session = testing_support::runTask(client->createSession(std::chrono::seconds(10)));
  auto handle = testing_support::runTask(session->attach(QStringLiteral("janus.plugin.videoroom")));
  const nlohmann::ordered_json reply = testing_support::runTask(
      handle->send({{"request", "create"}, {"room", room}, {"publishers", 12}, {"permanent", false}}));
  testing_support::runTask(handle->dispose());
  testing_support::runTask(session->dispose());
  return reply["plugindata"]["data"].value("videoroom", "") == "created";
}

// A controller of our client in the room on the namespace's gateway, with the room token and no ICE servers.
inline std::shared_ptr<app::VideoRoomController> gatewayController(app::Clock& clock, app::webrtc::Engine& engine,
                                                                   app::PreferenceStore& preferences, qint64 room,
                                                                   const QString& display) {
  app::VideoRoomControllerDeps deps;
  deps.clock = &clock;
  deps.engine = &engine;
  deps.preferences = &preferences;
  return std::make_shared<app::VideoRoomController>(deps, true, display, room, qEnvironmentVariable("PELORIN_CALLS_JANUS_URL"),
                                                    kRoomToken, QList<app::TurnServerInfoModel>{});
}

}  // namespace calls_test
