#include "ui/people/people_context.h"

#include <QDebug>

namespace app::people {

PeopleContext& peopleContext() {
  static PeopleContext context;
  return context;
}

void RecordingCalls::expandCurrentCall() { log << QStringLiteral("expand"); }

QCoro::Task<> RecordingCalls::ensureNotificationPermission() {
  log << QStringLiteral("permission");
  co_return;
}

QCoro::Task<> RecordingCalls::presentOutgoingCall(QWidget*, QString avatarUrl, QString title, QStringList memberIds,
                                                  bool audioOnly) {
  const QString line = QStringLiteral("call %1 members=%2 audioOnly=%3 avatar=%4")
                           .arg(title, memberIds.join(QLatin1Char(',')), audioOnly ? "1" : "0",
                                avatarUrl.isEmpty() ? "none" : "set");
  log << line;
  qInfo().noquote() << "[Calls]" << line;
  co_return;
}

QCoro::Task<> RecordingCalls::answerToVideoCall(QWidget*, qint64 roomId, bool join) {
  const QString line = QStringLiteral("answer room=%1 join=%2").arg(roomId).arg(join ? 1 : 0);
  log << line;
  qInfo().noquote() << "[Calls]" << line;
  co_return;
}

}  // namespace app::people
