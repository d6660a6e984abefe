#pragma once
// The Windows WebAuthn API (webauthn.dll), the system's passkey dialog for
// Windows Hello, security keys and phones. WindowsWebAuthn puts a ceremony's
// plain structs into the API's structs and reads its results back, maps its
// HRESULTs to ceremony failures and cancels a running ceremony through its
// cancellation id. It reaches the API only through a WebAuthnFunctions
// table: the loader fills it from the system's DLL, tests with fakes. The
// ceremonies block until the dialog closes: call them off the UI thread.

#include <windows.h>
#include <webauthn.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "webauthn_ceremony.h"

namespace app {

struct WebAuthnFunctions {
  DWORD(WINAPI* getApiVersionNumber)() = nullptr;
  HRESULT(WINAPI* makeCredential)(HWND, PCWEBAUTHN_RP_ENTITY_INFORMATION, PCWEBAUTHN_USER_ENTITY_INFORMATION,
                                  PCWEBAUTHN_COSE_CREDENTIAL_PARAMETERS, PCWEBAUTHN_CLIENT_DATA,
                                  PCWEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS,
                                  PWEBAUTHN_CREDENTIAL_ATTESTATION*) = nullptr;
  HRESULT(WINAPI* getAssertion)(HWND, LPCWSTR, PCWEBAUTHN_CLIENT_DATA, PCWEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS,
                                PWEBAUTHN_ASSERTION*) = nullptr;
  void(WINAPI* freeCredentialAttestation)(PWEBAUTHN_CREDENTIAL_ATTESTATION) = nullptr;
  void(WINAPI* freeAssertion)(PWEBAUTHN_ASSERTION) = nullptr;
  HRESULT(WINAPI* getCancellationId)(GUID*) = nullptr;
  HRESULT(WINAPI* cancelCurrentOperation)(const GUID*) = nullptr;
  PCWSTR(WINAPI* getErrorName)(HRESULT) = nullptr;
};

// The functions of System32's webauthn.dll; none when the DLL or one of
// them is missing (Windows before 10 1903 has no versioned API).
std::optional<WebAuthnFunctions> loadSystemWebAuthn();

// NTE_USER_CANCELLED, which mingw-w64's winerror.h lacks.
constexpr HRESULT kWebAuthnUserCancelled = HRESULT(0x80090036);

CeremonyFailure ceremonyFailureOf(HRESULT result);

// The options structs' versions an API version takes: those of the header
// from API version 3 on, those of the first API (version 1) before; none
// below version 1.
struct WebAuthnStructVersions {
  DWORD makeCredentialOptions;
  DWORD getAssertionOptions;
};
std::optional<WebAuthnStructVersions> webAuthnStructVersions(DWORD apiVersion);

class WindowsWebAuthn {
 public:
  // No functions, or too old an API: not available, and every ceremony
  // fails as unavailable.
  explicit WindowsWebAuthn(std::optional<WebAuthnFunctions> functions);
  WindowsWebAuthn(const WindowsWebAuthn&) = delete;
  WindowsWebAuthn& operator=(const WindowsWebAuthn&) = delete;

  bool isAvailable() const { return _versions.has_value(); }

  // The dialog is modal to window. Failures are CeremonyErrors.
  MadeCredential makeCredential(HWND window, const CreationCeremony& ceremony);
  MadeAssertion getAssertion(HWND window, const AssertionCeremony& ceremony);

  // Ends the running ceremonies (from any thread): they fail as cancelled.
  void cancel();

  struct Operation;

 private:
  // Runs one API call as a running operation (call takes its cancellation
  // id, none when the API gave none): a cancel() before or during the call
  // makes it cancelled, whatever the call gives.
  template <typename Call>
  HRESULT run(Call call);
  [[noreturn]] void fail(HRESULT result, const char* call) const;

  WebAuthnFunctions _api;
  std::optional<WebAuthnStructVersions> _versions;
  std::mutex _mutex;
  std::vector<std::shared_ptr<Operation>> _running;
};

}  // namespace app
