// Passkeys on Windows: the system's WebAuthn dialog (windows_webauthn.h). A
// ceremony's blocking call runs on a worker of this authenticator's own pool
// (the dialog stays open for as long as the user takes), so the UI thread
// keeps turning. The dialog is modal to the application's top-level window.
// Without webauthn.dll, or with too old an API, passkeys are unsupported.
#include <QGuiApplication>
#include <QThreadPool>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <qcorofuture.h>

#include "ceremony_outcome.h"
#include "passkey_client_kit/passkey_authenticator.h"
#include "webauthn_ceremony_conversion.h"
#include "win32/windows_webauthn.h"

namespace app {

namespace {

// The focused top-level window, else the first visible one.
HWND topLevelWindow() {
  QWindow* window = QGuiApplication::focusWindow();
  for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
    if (!window && candidate->isVisible()) window = candidate;
  }
  return window ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

// One blocking ceremony call on the pool; its failure arrives as its
// platform error.
template <typename Made, typename Ceremony>
QCoro::Task<Made> runOnPool(QThreadPool* pool, std::shared_ptr<WindowsWebAuthn> api, HWND window,
                            Made (WindowsWebAuthn::*call)(HWND, const Ceremony&), Ceremony ceremony) {
  QFuture<CeremonyOutcome<Made>> running = QtConcurrent::run(pool, [api, window, call, ceremony] {
    return ceremonyOutcomeOf<Made>([&] {
      try {
        return ((*api).*call)(window, ceremony);
      } catch (const CeremonyError& e) {
        throw PlatformPasskeyException(platformErrorOf(e));
      }
    });
  });
  CeremonyOutcome<Made> outcome = co_await running;
  co_return outcome.take();
}

class WindowsPasskeyAuthenticator : public PasskeyAuthenticator {
 public:
  // window gives the dialog's owner; it is asked on the UI thread.
  explicit WindowsPasskeyAuthenticator(std::function<HWND()> window)
      : _api(std::make_shared<WindowsWebAuthn>(loadSystemWebAuthn())), _window(std::move(window)) {
    _pool.setMaxThreadCount(2);
  }
  ~WindowsPasskeyAuthenticator() override {
    cancel();
    _pool.waitForDone();
  }

  QCoro::Task<bool> isAvailable() override { co_return _api->isAvailable(); }

  QCoro::Task<Attestation> makeCredential(CreationRequest request, QByteArray clientData) override {
    auto making = runOnPool(&_pool, _api, _window(), &WindowsWebAuthn::makeCredential,
                            creationCeremonyOf(request, clientData));
    const MadeCredential made = co_await std::move(making);
    co_return attestationOf(made);
  }

  QCoro::Task<Assertion> getAssertion(AssertionRequest request, QByteArray clientData) override {
    auto asking = runOnPool(&_pool, _api, _window(), &WindowsWebAuthn::getAssertion,
                            assertionCeremonyOf(request, clientData));
    const MadeAssertion made = co_await std::move(asking);
    co_return assertionOf(made);
  }

  void cancel() override { _api->cancel(); }

 private:
  // Shared with the running calls, which may end after this object.
  std::shared_ptr<WindowsWebAuthn> _api;
  std::function<HWND()> _window;
  QThreadPool _pool;
};

}  // namespace

std::shared_ptr<PasskeyAuthenticator> makePlatformPasskeyAuthenticator() {
  return std::make_shared<WindowsPasskeyAuthenticator>(topLevelWindow);
}

}  // namespace app
