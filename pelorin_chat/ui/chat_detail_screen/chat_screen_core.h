#pragma once
// What every part of the chat screen reaches through the screen: the shared
// fields, AppController, the ports, the frame scheduler, the list viewport
// and a rebuild. The screen implements it; each part keeps a reference.

#include <QWidget>
#include <functional>

namespace app {

class AppController;
class TimelineViewport;
struct ChatScreenFields;
struct ChatScreenPorts;

class ChatScreenCore {
 public:
  virtual ~ChatScreenCore() = default;
  virtual ChatScreenFields& fields() = 0;
  virtual AppController& app() = 0;
  virtual ChatScreenPorts& ports() = 0;
  // Shown and not torn down; every asynchronous step checks it after each wait.
  virtual bool mounted() const = 0;
  virtual void afterNextFrame(std::function<void()> callback) = 0;
  // Lays the screen out again from the current state.
  virtual void rebuild() = 0;
  virtual QWidget* screenWidget() = 0;
  virtual TimelineViewport* viewport() = 0;
};

}  // namespace app
