/*
 * Answers with constants, so that tests can write out the request metadata built from them
 * whatever machine they run on; the time zone is fixed at UTC+3, that is 3 * 3600 = 10800 seconds.
 */
#pragma once
// The installation facts of a fixed Windows machine.
#include "installation/installation_info.h"

namespace app::test {

class FixedPlatform : public InstallationPlatform {
 public:
  QString platformName() const override { return "windows"; }
  QString vendor() const override { return "Microsoft"; }
  QString productName() const override { return "Windows 11 Pro"; }
  QString osVersion() const override { return "10.0.22631"; }
  QString appVersion() const override { return "1.2.94"; }
  QString appBuild() const override { return "94"; }
  QString packageName() const override { return "pelorin"; }
  QCoro::Task<QString> deviceId() override { co_return QStringLiteral("device-1"); }
  int utcOffsetSeconds() const override { return 3 * 3600; }
};

}  // namespace app::test
