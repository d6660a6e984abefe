#pragma once
// A devserver of the bench's own on a free port, started from the checkout
// with the test CA of the build tree.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <cstdio>

// The test CA's folder of the build tree.
inline QString benchTestCaDir() {
  return QDir(QStringLiteral("build/test-ca")).exists() ? QStringLiteral("build/test-ca") : QStringLiteral("build/linux/test-ca");
}

// Starts the devserver; its port, or empty (with a line on standard error) when it did not start.
inline QByteArray startBenchDevserver(QProcess& server, const QString& tls) {
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server.start(QStringLiteral("node"), {QStringLiteral("devserver/server.js"), QStringLiteral("--port"), QStringLiteral("0"),
                                        QStringLiteral("--tls-dir"), tls});
  QByteArray out;
  while (!out.contains('\n') && server.waitForReadyRead(10000)) out += server.readAll();
  const QByteArray port = out.split(' ').value(2).trimmed();
  if (port.isEmpty()) std::fprintf(stderr, "the devserver did not start (run from the checkout after scripts/setup.sh)\n");
  return port;
}
