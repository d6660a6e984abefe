// The tray host of the program tests (started by scripts/session_env.sh when
// PELORIN_TRAY_WATCHER names it): registers org.kde.StatusNotifierWatcher on
// the session bus with a host present, so that Qt's tray icon becomes a
// StatusNotifierItem, and writes one JSON line per event to the file it is
// given, after a first line with the bus address: each registered item with
// its tooltip title and icon sizes as the host reads them, and every
// launcher-entry "Update" signal with its count and count-visible.
//   fake_status_notifier_watcher RECORD_FILE
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

namespace {

QFile* recordFile = nullptr;

void record(const QJsonObject& line) {
  recordFile->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
  recordFile->flush();
}

// A property of the item, as the host asks for it.
QVariant itemProperty(const QString& service, const QString& path, const QString& name) {
  QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierItem") << name;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

// IconPixmap and the tooltip's icon: a(iiay), the sizes of its pixmaps.
QJsonArray pixmapSizes(const QDBusArgument& argument) {
  QJsonArray sizes;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
    sizes.append(QStringLiteral("%1x%2").arg(width).arg(height));
  }
  argument.endArray();
  return sizes;
}

// The ToolTip property: (s icon name, a(iiay) icon, s title, s text); its title.
QString toolTipTitle(const QVariant& value) {
  if (!value.canConvert<QDBusArgument>()) return {};
  const QDBusArgument argument = value.value<QDBusArgument>();
  QString iconName, title, text;
  argument.beginStructure();
  argument >> iconName;
  pixmapSizes(argument);
  argument >> title >> text;
  argument.endStructure();
  return title;
}

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
 public:
  QStringList items() const { return _items; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& serviceOrPath) {
    // Either a bus name (the item at /StatusNotifierItem) or an object path of the caller.
    const bool isPath = serviceOrPath.startsWith(u'/');
    const QString service = isPath ? message().service() : serviceOrPath;
    const QString path = isPath ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
    _items << service + path;
    emit StatusNotifierItemRegistered(service + path);
    // Read once the caller has had its answer.
    QTimer::singleShot(200, this, [service, path] { describeItem(service, path); });
  }
  void RegisterStatusNotifierHost(const QString&) {}

  // The host's reading of an item's tooltip and icon (also asked by tests after a change).
  static void describeItem(const QString& service, const QString& path) {
    const QVariant icon = itemProperty(service, path, QStringLiteral("IconPixmap"));
    QJsonArray sizes;
    if (icon.canConvert<QDBusArgument>()) sizes = pixmapSizes(icon.value<QDBusArgument>());
    record({{"call", "item"},
            {"service", service},
            {"path", path},
            {"tooltip", toolTipTitle(itemProperty(service, path, QStringLiteral("ToolTip")))},
            {"iconName", itemProperty(service, path, QStringLiteral("IconName")).toString()},
            {"iconSizes", sizes},
            {"menu", itemProperty(service, path, QStringLiteral("Menu")).value<QDBusObjectPath>().path()}});
  }

 Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierHostRegistered();

 public Q_SLOTS:
  void onLauncherUpdate(const QString& app, const QVariantMap& properties) {
    record({{"call", "LauncherEntry.Update"},
            {"app", app},
            {"count", properties.value(QStringLiteral("count")).toLongLong()},
            {"countVisible", properties.value(QStringLiteral("count-visible")).toBool()}});
  }

 private:
  QStringList _items;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake_status_notifier_watcher RECORD_FILE\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return 1;
  recordFile = &file;
  Watcher watcher;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), &watcher,
              SLOT(onLauncherUpdate(QString, QVariantMap)));
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "fake_status_notifier_watcher: cannot register on the session bus\n");
    return 1;
  }
  record({{"call", "ready"}, {"bus", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")}});
  return app.exec();
}

#include "fake_status_notifier_watcher.moc"
