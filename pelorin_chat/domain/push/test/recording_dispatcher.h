#pragma once
// For the SignalRService tests: a dispatcher that records what reaches it,
// and a capture of the console lines while it lives.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "domain/push/notification_service.h"

namespace app::test {

class RecordingDispatcher : public NotificationService {
 public:
  QCoro::Task<> processNotification(PushNotification push) override {
    pushes.push_back(push);
    co_return;
  }
  QCoro::Task<> initPushMessaging() override { co_return; }
  std::vector<PushNotification> pushes;
};

class ConsoleCapture {
 public:
  ConsoleCapture() {
    current() = &lines;
    _previous = qInstallMessageHandler(&ConsoleCapture::capture);
  }
  ~ConsoleCapture() {
    qInstallMessageHandler(_previous);
    current() = nullptr;
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  int linesWith(const QString& part) const { return int(lines.filter(part).size()); }

  QStringList lines;

 private:
  static QStringList*& current() {
    static QStringList* lines = nullptr;
    return lines;
  }
  static void capture(QtMsgType, const QMessageLogContext&, const QString& line) {
    if (current()) current()->append(line);
  }
  QtMessageHandler _previous = nullptr;
};

}  // namespace app::test
