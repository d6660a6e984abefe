// The host program on Linux: single instance, main window, engine with the
// application code, plug-ins.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <iostream>
#include <malloc.h>

#include "engine/engine_project.h"
#include "host_common/share_payload.h"
#include "host_window.h"
#include "sharewell/sharewell_c_api.h"
#include "single_instance.h"
#include "termination_signals.h"

namespace {

// The share payload of this start: the existing files named on the command
// line, as absolute paths, so that a running instance in another working
// folder finds the same files.
std::optional<QByteArray> ReadSharePayload(const QStringList& arguments) {
  std::vector<std::string> paths;
  for (const QString& argument : arguments) {
    const bool file = !argument.isEmpty() && !argument.startsWith(u'-');
    paths.push_back(QFile::encodeName(file ? QFileInfo(argument).absoluteFilePath() : argument).toStdString());
  }
  auto payload = host::CollectCommandLineFiles(paths);
  if (!payload) return std::nullopt;
  return QByteArray::fromStdString(*payload);
}

}  // namespace

int main(int argc, char** argv) {
  // Keep large blocks (the message cache's file buffers) in their own
  // mappings, returned when freed; glibc's moving threshold would keep them
  // resident after every load and save.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pelorin Chat"));
  QApplication::setQuitOnLastWindowClosed(true);

  const QString programPath = QApplication::applicationFilePath();
  QString serverName;
  try {
    serverName = host::InstanceServerName(QFileInfo(programPath).fileName());
  } catch (const host::SingleInstanceError& e) {
    std::cerr << "[Host] cannot start: " << e.what() << std::endl;
    return 1;
  }
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();

  const std::optional<QByteArray> sharePayload = ReadSharePayload(arguments);
  host::HandOff handOff{sharePayload, arguments};
  if (host::SingleInstance::HandToRunningInstance(serverName, handOff)) {
    std::cout << "[Host] handed over to the running instance" << std::endl;
    return 0;
  }
  // Listening before anything else starts: a start that cannot take the
  // name ends here instead of running without the hand-off (a later start
  // would hand its arguments to whoever holds the name).
  host::SingleInstance instance(serverName);
  try {
    instance.listen();
  } catch (const host::SingleInstanceError& e) {
    std::cerr << "[Host] cannot start: " << e.what() << std::endl;
    return 1;
  }
  if (sharePayload) SharewellSetInitialMedia(sharePayload->constData());

  engine::EngineProject project = engine::MakeEngineProject(L"data");
  for (const QString& argument : arguments) project.entryPointArguments.push_back(argument.toStdString());

  host::HostWindow window(project, QFileInfo(programPath).absolutePath().toStdString());
  if (!window.create(QStringLiteral("Pelorin Chat"), QPoint(10, 10), QSize(1280, 720))) return 1;

  window.acceptHandOffs(instance);
  // Stopped by the session or a test, the program still quits as it does when
  // its window closes, so that what waits to be saved is saved.
  host::TerminationSignals termination;

  return application.exec();
}
