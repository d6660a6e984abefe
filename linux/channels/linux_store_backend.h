#pragma once
// The store update service for a program that is not installed from a store
// package (every Linux install): the package identity cannot be read and
// there is no Store context, so the channel answers "no_package" and
// "check_failed".

#include "host_common/store_update_channel.h"

namespace host {

// The text of APPMODEL_ERROR_NO_PACKAGE, as the channel reports it.
inline constexpr uint32_t kNoPackageIdentity = 0x80073D54;

class NoStoreBackend : public StoreBackend {
 public:
  std::optional<PackageVersion> CurrentVersion(std::string& error) override {
    error = HresultText(kNoPackageIdentity, "The process has no package identity.");
    return std::nullopt;
  }
  bool QueryUpdates(QueryDone, std::string& error) override {
    error = HresultText(kNoPackageIdentity, "No Store context: the program is not installed from a store package.");
    return false;
  }
  bool StartInstall(const OfferedUpdates&, std::string& error) override {
    error = HresultText(kNoPackageIdentity, "No Store context: the program is not installed from a store package.");
    return false;
  }
};

}  // namespace host
