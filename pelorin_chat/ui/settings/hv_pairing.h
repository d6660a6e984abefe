#pragma once
// The pairing flow with the companion: a fresh code on its sheet, the
// pairing started from the sheet's button (later presses bring the
// companion's window up), then the outcome. The settings' own steps around
// it (the PIN first, the address check, the toast) are added by the
// security settings.

#include <QWidget>
#include <qcorotask.h>

#include "ui/hv/hv_link_wizard.h"

namespace app {

class HvLinkResume;

struct HvPairingPorts {
  HvService* hv = nullptr;
  HvLinkResume* resume = nullptr;  // optional
  HvPairCodeSheetPorts codeSheet;
  HvPairResultSheetPorts resultSheet;
};

// Completes when the flow has ended (the outcome shown or the sheet closed
// before the pairing started).
QCoro::Task<> startHvPairing(QWidget* context, HvPairingPorts ports, bool quietSuccess = false);

}  // namespace app
