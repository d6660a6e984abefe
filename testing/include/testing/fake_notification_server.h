#pragma once
// A small notification server of ours for tests, registered as
// org.freedesktop.Notifications on a private bus: it answers like a desktop's
// server and records what it was asked.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace testing_support {

class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Notified {
    QString app;
    uint replaces;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    uint id = 0;
  };
  std::vector<Notified> notified;
  QList<uint> closed;
  QStringList capabilities{"body", "actions", "body-markup"};
  uint nextId = 100;
  // Told of every Notify and CloseNotification, after it is recorded.
  std::function<void(const Notified&)> onNotify;
  std::function<void(uint)> onClose;
  // A test's stand-in for the user: the server reports the action as pressed.
  std::function<void(uint, const QString&)> onInvoke;

 public Q_SLOTS:
  QStringList GetCapabilities() { return capabilities; }
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int) {
    const uint id = replaces ? replaces : nextId++;
    notified.push_back({app, replaces, icon, summary, body, actions, hints, id});
    if (onNotify) onNotify(notified.back());
    return id;
  }
  void CloseNotification(uint id) {
    closed << id;
    if (onClose) onClose(id);
  }
  void InvokeAction(uint id, const QString& actionKey) {
    if (onInvoke) onInvoke(id, actionKey);
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
    vendor = "test";
    version = "1";
    spec = "1.2";
    return "fake";
  }
};

}  // namespace testing_support
