/*
 * Lets a test play the room's side of a call: the overrides answer from public fields, and the
 * test changes those fields. setFeeds and setJoined also fire onStateChanged, while writing a
 * field directly changes the next answer without telling the listener. The calls list records
 * leaveRoom and dispose in the order they came.
 */
#pragma once
// A joined room for call-session tests: remote feeds and departures the test
// sets, the hooks it fires, and a record of what the session asked.

#include <QStringList>
#include <stdexcept>

#include "services/calls/video_room_controller.h"

namespace testing_support {

class FakeRoomController : public app::IVideoRoomController {
 public:
  explicit FakeRoomController(qint64 room) : _room(room) {}

  QStringList calls;
  bool joinedFlag = true;
  bool camera = true;
  bool microphone = true;
  bool leaveThrows = false;
  QList<app::RemoteFeedPtr> feeds;
  QList<app::DepartingFeed<app::RemoteFeedPtr>> leaving;
  std::shared_ptr<app::RendererVideoSource> local;

  static app::RemoteFeedPtr feed(qint64 id, const QString& name) {
    auto f = std::make_shared<app::RemoteFeed>();
    f->id = id;
    f->name = name;
    return f;
  }
  // Replaces the remote feeds and reports the change as the controller does.
  void setFeeds(QList<app::RemoteFeedPtr> next) {
    // With a listener, the change is handed over as a closure, and feeds keeps its old value until
    // the listener runs it. Without one, it is applied directly.
    if (onStateChanged) {
      onStateChanged([this, next] { feeds = next; });
    } else {
      feeds = next;
    }
  }
  // Unlike setFeeds, the flag changes before the hook fires, and the hook gets an empty change.
  void setJoined(bool joinedNow) {
    joinedFlag = joinedNow;
    if (onStateChanged) onStateChanged({});
  }

  QCoro::Task<> joinRoom() override { co_return; }
  bool joined() const override { return joinedFlag; }
  // The call is recorded before the throw, so a failed leave still appears in calls. The exception
  // travels in the task and surfaces where it is awaited.
  QCoro::Task<> leaveRoom() override {
    calls << QStringLiteral("leaveRoom");
    if (leaveThrows) throw std::runtime_error("gateway gone");
    co_return;
  }
  void dispose() override { calls << QStringLiteral("dispose"); }
  QCoro::Task<> switchCamera() override { co_return; }
  QCoro::Task<> setCameraEnabled(bool on) override {
    camera = on;
    co_return;
  }
  QCoro::Task<> setMicrophoneEnabled(bool on) override {
    microphone = on;
    co_return;
  }
  bool isCameraEnabled() const override { return camera; }
  bool isMicrophoneEnabled() const override { return microphone; }
  QList<app::RemoteFeedPtr> remoteFeeds() const override { return feeds; }
  QList<app::DepartingFeed<app::RemoteFeedPtr>> departingFeeds() const override { return leaving; }
  qint64 roomNumber() const override { return _room; }
  std::shared_ptr<app::RendererVideoSource> localVideoSource() const override { return local; }

 private:
  qint64 _room;
};

}  // namespace testing_support
