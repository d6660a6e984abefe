#pragma once
// The companion's secret-mode sheets: the link wizard (install, sign in,
// link, write), the pairing-code sheet that follows the pairing and comes
// back above a lock screen that covered it, and the pairing-result sheet.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"

namespace kit {
class StepWizard;
}

namespace app {

class AppLocalizations;
class HvService;

// The wizard's current step (0 install or sign in, 1 link, 2 write): the
// first while the companion is not on the device or has no known profile,
// the last once linked, else the second.
int hvWizardCurrentStep(bool presentOnDevice, std::optional<bool> identity, bool linked);

// The companion's web site and its download page.
QUrl hvCompanionWebSite();
QUrl hvCompanionDownloadPage();

struct HvLinkWizardPorts {
  HvService* hv = nullptr;
  // Opens an address in the external browser.
  std::function<void(const QUrl&)> openUrl;
  // Arms the pending link with the wizard's chat before the download page opens.
  std::function<QCoro::Task<>(QString chatId)> armResume;
  // The pairing flow of the settings with a quiet success.
  std::function<QCoro::Task<>(QWidget* context)> startPairing;
};

// Whether a link wizard is open now.
struct HvLinkWizardState {
  static inline bool open = false;
};

// The wizard's content: the intro, the bullets and the steps, rebuilt when
// the link changes.
class HvLinkWizardView : public QWidget {
  Q_OBJECT
 public:
  // The texts come from the context (the sheet's opener).
  HvLinkWizardView(QWidget* context, HvLinkWizardPorts ports, QString chatId, std::function<void()> close,
                   QWidget* parent = nullptr);
  int currentStep() const { return _current; }
  kit::StepWizard* steps() const { return _steps; }

 private:
  void rebuild();
  QCoro::Task<> onInstall();
  QCoro::Task<> onConnect();

  const AppLocalizations* _texts;
  QPointer<QWidget> _styleContext;
  HvLinkWizardPorts _ports;
  QString _chatId;
  std::function<void()> _close;
  kit::StepWizard* _steps = nullptr;
  int _current = -1;
};

// Opens the wizard sheet (branded with the companion's logo) and completes
// when it closes; after a pairing started from it that linked, offers secret
// mode in the chat.
QCoro::Task<> showHvLinkWizard(QWidget* context, HvLinkWizardPorts ports, std::optional<QString> chatId);

// The end of a pairing, shared by its sheet and its flow.
struct HvPairingDone {
  Observable<bool> done{false};
};

struct HvPairCodeSheetPorts {
  // The number of lock screens shown.
  Observable<int>* lockScreens = nullptr;
  // The root navigator's context while it is mounted, else null.
  std::function<QWidget*()> rootContext;
};

// Shows the code until the pairing ends or the user closes it; a lock
// screen that appears closes it, and it opens again above that screen.
QCoro::Task<> showHvPairCodeSheet(QWidget* context, QString code, std::function<QCoro::Task<>()> openApp,
                                  std::shared_ptr<HvPairingDone> pairing, HvPairCodeSheetPorts ports);

struct HvPairResultSheetPorts {
  // The pending desktop relock, when one runs (waited for first).
  std::function<QCoro::Task<>()> pendingRelock;
  std::function<bool()> lockScreenVisible;
  std::function<QWidget*()> rootContext;
};

QCoro::Task<> showHvPairResultSheet(QWidget* context, QString message, bool success, HvPairResultSheetPorts ports);

// The widgets of the two sheets (screen tests and screenshots).
QWidget* buildHvPairCodeSheet(QWidget* context, const QString& code, std::function<QCoro::Task<>()> openApp);
QWidget* buildHvPairResultSheet(QWidget* context, const QString& message, bool success);
// The wizard's sheet: the brand header above the view.
QWidget* buildHvLinkWizardSheet(QWidget* context, HvLinkWizardPorts ports, const QString& chatId,
                                std::function<void()> close);

}  // namespace app
