#pragma once
// The pairing flow with the companion: the app-lock PIN first, a fresh code
// on its sheet, the pairing started from the sheet's button (later presses
// bring the companion's window up), then the account side: the account's
// companion address read from the server, a mismatch with the companion's
// profile asked about, the profile's address stored, the outcome shown.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "ui/hv/hv_link_wizard.h"

namespace app {

class HvLinkResume;

struct HvPairingPorts {
  HvService* hv = nullptr;
  HvLinkResume* resume = nullptr;  // optional
  HvPairCodeSheetPorts codeSheet;
  HvPairResultSheetPorts resultSheet;
  // True when an app-lock PIN exists or the user has just set one up (the
  // message says why one is needed); none: no PIN is asked for.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString message)> ensurePin;
  // The account's companion address: as the server has it (none when it
  // gave none), as known here, and stored (an error text, or none).
  std::function<QCoro::Task<std::optional<QString>>()> fetchAccountAddress;
  std::function<QString()> knownAccountAddress;
  std::function<QCoro::Task<std::optional<QString>>(QString address)> storeAccountAddress;
  // The question whether a differing address replaces the account's; none: the kit's confirm sheet.
  std::function<QCoro::Task<bool>(QWidget* context)> confirmAddressUpdate;
};

// Completes when the flow has ended (the outcome shown, the sheet closed
// before the pairing started, or no PIN set up).
QCoro::Task<> startHvPairing(QWidget* context, HvPairingPorts ports, bool quietSuccess = false);

}  // namespace app
