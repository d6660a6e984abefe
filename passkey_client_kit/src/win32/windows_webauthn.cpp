/*
 * Drives the Windows WebAuthn API through function pointers looked up in webauthn.dll. The
 * constructor picks the option struct versions from the API version; without them makeCredential
 * and getAssertion throw an unavailable error. Each of the two lays the API's structs over the
 * ceremony's own memory and blocks in run(), which lists the operation under a mutex so that
 * cancel() can reach it from another thread. Failures leave as CeremonyError through fail(), and
 * results are copied out before ApiResult frees them.
 */
#include "win32/windows_webauthn.h"

#include <algorithm>
#include <cstdio>

namespace app {

// CredentialList hands the ceremony's transport mask to the API unconverted, so the bits must be
// the same; a mismatch stops the build.
static_assert(kCeremonyTransportUsb == WEBAUTHN_CTAP_TRANSPORT_USB && kCeremonyTransportNfc == WEBAUTHN_CTAP_TRANSPORT_NFC &&
              kCeremonyTransportBle == WEBAUTHN_CTAP_TRANSPORT_BLE &&
              kCeremonyTransportInternal == WEBAUTHN_CTAP_TRANSPORT_INTERNAL);

// One ceremony in progress, shared by run() and the running list. The id and hasId are written
// before the operation is listed and only read afterwards, so cancelled is the one field that
// needs the lock.
struct WindowsWebAuthn::Operation {
  GUID id{};
  bool hasId = false;
  bool cancelled = false;  // under the owner's mutex
};

namespace {

// Copies, because the source belongs to the API and is freed with its result. Null or zero size
// gives empty bytes.
Bytes copyOf(const BYTE* data, DWORD size) { return data && size ? Bytes(data, data + size) : Bytes(); }
// The API's structs declare input buffers as non-const pointers, hence the cast. The pointer is
// good only while the vector lives unchanged.
PBYTE bytesOf(const Bytes& bytes) { return const_cast<PBYTE>(bytes.data()); }

std::string utf8Of(PCWSTR text) {
  if (!text || !*text) return {};
  // With length -1 the size counts the terminator: "abc" gives 4, and the string is made 3 long. A
  // size of 0 means the conversion failed.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(size_t(size - 1), '\0');
  // Writes all size bytes; the last one is a zero that lands on the string's own terminator.
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

DWORD requirementOf(CeremonyUserVerification verification) {
  switch (verification) {
    case CeremonyUserVerification::required: return WEBAUTHN_USER_VERIFICATION_REQUIREMENT_REQUIRED;
    case CeremonyUserVerification::discouraged: return WEBAUTHN_USER_VERIFICATION_REQUIREMENT_DISCOURAGED;
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case CeremonyUserVerification::preferred: break;
  }
  return WEBAUTHN_USER_VERIFICATION_REQUIREMENT_PREFERRED;
}

// The options both ceremonies share: any authenticator may serve.
template <typename Options, typename Ceremony>
Options optionsOf(DWORD version, const Ceremony& ceremony) {
  // Zeroed first, so fields that are not set here or by the caller are null or off. The version
  // tells the API how much of the struct it may read.
  Options options{};
  options.dwVersion = version;
  options.dwTimeoutMilliseconds = ceremony.timeoutMs;
  options.dwAuthenticatorAttachment = WEBAUTHN_AUTHENTICATOR_ATTACHMENT_ANY;
  options.dwUserVerificationRequirement = requirementOf(ceremony.userVerification);
  return options;
}

// A credential list in the API's form; its pointers point into the ceremony
// and into this object, which outlives the call.
class CredentialList {
 public:
  explicit CredentialList(const std::vector<CeremonyCredential>& credentials) {
    // Reserved up front and filled completely before any address is taken: a later reallocation of
    // the entries would leave the pointers dangling.
    _entries.reserve(credentials.size());
    for (const CeremonyCredential& credential : credentials) {
      _entries.push_back({WEBAUTHN_CREDENTIAL_EX_CURRENT_VERSION, DWORD(credential.id.size()), bytesOf(credential.id),
                          WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY, credential.transports});
    }
    for (WEBAUTHN_CREDENTIAL_EX& entry : _entries) _pointers.push_back(&entry);
    _list = {DWORD(_pointers.size()), _pointers.data()};
  }
  // A copy's _list would still point into the vectors of the object it was copied from.
  CredentialList(const CredentialList&) = delete;
  CredentialList& operator=(const CredentialList&) = delete;

  // None for an empty list: no restriction.
  PWEBAUTHN_CREDENTIAL_LIST get() { return _entries.empty() ? nullptr : &_list; }

 private:
  std::vector<WEBAUTHN_CREDENTIAL_EX> _entries;
  std::vector<PWEBAUTHN_CREDENTIAL_EX> _pointers;
  WEBAUTHN_CREDENTIAL_LIST _list{};
};

// The API gets the JSON itself and hashes it with the named algorithm, so no ready-made hash is
// passed. The string must outlive the call.
WEBAUTHN_CLIENT_DATA clientDataOf(const std::string& json) {
  return {WEBAUTHN_CLIENT_DATA_CURRENT_VERSION, DWORD(json.size()),
          reinterpret_cast<PBYTE>(const_cast<char*>(json.data())), WEBAUTHN_HASH_ALGORITHM_SHA_256};
}

// Frees what the API allocated when the result is read (or on failure).
template <typename T>
class ApiResult {
 public:
  using Free = void(WINAPI*)(T*);
  explicit ApiResult(Free free) : _free(free) {}
  // Runs on each way out of the caller, thrown errors included, and does nothing if the API never
  // set the pointer.
  ~ApiResult() {
    if (_value && _free) _free(_value);
  }
  ApiResult(const ApiResult&) = delete;
  ApiResult& operator=(const ApiResult&) = delete;
  // To be filled once per object: a second result would overwrite the first without freeing it.
  T** out() { return &_value; }
  const T* get() const { return _value; }

 private:
  Free _free;
  T* _value = nullptr;
};

}  // namespace

std::optional<WebAuthnFunctions> loadSystemWebAuthn() {
  // Loaded once and kept for the process's life; only from System32, never
  // from the program's folder or the current directory.
  static const HMODULE module = LoadLibraryExW(L"webauthn.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return std::nullopt;
  WebAuthnFunctions f;
  // Taking the pointer by reference lets one lambda cast each export to its own function type.
  auto find = [](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
        reinterpret_cast<void*>(GetProcAddress(module, name)));
    return pointer != nullptr;
  };
  // Stops at the first missing export, and then the whole table is given up, so a table from here
  // has no null entries.
  const bool complete = find(f.getApiVersionNumber, "WebAuthNGetApiVersionNumber") &&
                        find(f.makeCredential, "WebAuthNAuthenticatorMakeCredential") &&
                        find(f.getAssertion, "WebAuthNAuthenticatorGetAssertion") &&
                        find(f.freeCredentialAttestation, "WebAuthNFreeCredentialAttestation") &&
                        find(f.freeAssertion, "WebAuthNFreeAssertion") &&
                        find(f.getCancellationId, "WebAuthNGetCancellationId") &&
                        find(f.cancelCurrentOperation, "WebAuthNCancelCurrentOperation") &&
                        find(f.getErrorName, "WebAuthNGetErrorName");
  if (!complete) return std::nullopt;
  return f;
}

// Sorts the API's many codes into the few outcomes callers tell apart; fail() keeps the exact code
// in its message.
CeremonyFailure ceremonyFailureOf(HRESULT result) {
  switch (result) {
    // Also the code run() returns for a cancel() from the program, so both kinds of cancelling
    // look alike to the caller.
    case kWebAuthnUserCancelled:
    case HRESULT_FROM_WIN32(ERROR_CANCELLED): return CeremonyFailure::cancelled;
    case HRESULT_FROM_WIN32(ERROR_TIMEOUT): return CeremonyFailure::timedOut;
    case NTE_EXISTS: return CeremonyFailure::alreadyRegistered;  // an excluded credential is on the authenticator
    case NTE_NOT_FOUND:
    case NTE_NO_KEY: return CeremonyFailure::noCredential;
    default: return CeremonyFailure::failed;
  }
}

std::optional<WebAuthnStructVersions> webAuthnStructVersions(DWORD apiVersion) {
  if (apiVersion >= WEBAUTHN_API_VERSION_3) {
    return WebAuthnStructVersions{WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS_CURRENT_VERSION,
                                  WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS_CURRENT_VERSION};
  }
  // Versions 1 and 2 share the older pair: 2 gives creation options version 3 and assertion
  // options version 4. Version 0 gives none, which makes every ceremony unavailable.
  if (apiVersion >= WEBAUTHN_API_VERSION_1) {
    return WebAuthnStructVersions{WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS_VERSION_3,
                                  WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS_VERSION_4};
  }
  return std::nullopt;
}

WindowsWebAuthn::WindowsWebAuthn(std::optional<WebAuthnFunctions> functions) {
  // Returning early leaves _versions unset, the state in which both ceremonies throw before they
  // touch a function pointer.
  if (!functions || !functions->getApiVersionNumber) return;
  _api = *functions;
  _versions = webAuthnStructVersions(_api.getApiVersionNumber());
}

// Wraps one blocking API call so that cancel() can end it. The call gets a pointer to the
// operation's id, or null where there is none; the shared pointer held here keeps that id alive
// until the call returns.
template <typename Call>
HRESULT WindowsWebAuthn::run(Call call) {
  auto operation = std::make_shared<Operation>();
  // Without an id the ceremony still runs; only cancel() cannot end it.
  operation->hasId = SUCCEEDED(_api.getCancellationId(&operation->id));
  {
    std::lock_guard lock(_mutex);
    // Listed before the cancelled check below, so a cancel() from here on finds the operation. If
    // it comes before the check, the dialog is never opened; after it, the id has to end the call.
    _running.push_back(operation);
  }
  auto cancelled = [&] {
    std::lock_guard lock(_mutex);
    return operation->cancelled;
  };
  // The calls are C functions: nothing throws between here and the end.
  const HRESULT result = cancelled() ? kWebAuthnUserCancelled : call(operation->hasId ? &operation->id : nullptr);
  // Held to the end: once the operation is off the list no cancel() can reach it, so the flag read
  // in the return is final. A cancelled operation reports cancelled even if the call itself
  // returned S_OK.
  std::lock_guard lock(_mutex);
  std::erase(_running, operation);
  return operation->cancelled ? kWebAuthnUserCancelled : result;
}

void WindowsWebAuthn::cancel() {
  // Every running ceremony is ended, not just the latest. The ids are copied so they stay valid
  // after their operations have gone. Later ceremonies get a fresh Operation and are not affected.
  std::vector<GUID> ids;
  {
    std::lock_guard lock(_mutex);
    for (const auto& operation : _running) {
      operation->cancelled = true;
      if (operation->hasId) ids.push_back(operation->id);
    }
  }
  // Outside the lock: the ending call takes it to leave the running list.
  for (const GUID& id : ids) _api.cancelCurrentOperation(&id);
}

// Always throws; the callers count on this and read the result right after it. Without an error
// name, 0x80070005 from getAssertion reads "WebAuthNAuthenticatorGetAssertion: (0x80070005)".
void WindowsWebAuthn::fail(HRESULT result, const char* call) const {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(result)));
  const std::string name = utf8Of(_api.getErrorName ? _api.getErrorName(result) : nullptr);
  throw CeremonyError(ceremonyFailureOf(result),
                      std::string(call) + ": " + (name.empty() ? std::string() : name + ' ') + '(' + code + ')');
}

MadeCredential WindowsWebAuthn::makeCredential(HWND window, const CreationCeremony& ceremony) {
  if (!_versions) throw CeremonyError(CeremonyFailure::unavailable, "the Windows WebAuthn API is not available");
  // The name is required: the relying party's id stands in for a missing one.
  WEBAUTHN_RP_ENTITY_INFORMATION rp{WEBAUTHN_RP_ENTITY_INFORMATION_CURRENT_VERSION, ceremony.rpId.c_str(),
                                    (ceremony.rpName.empty() ? ceremony.rpId : ceremony.rpName).c_str(), nullptr};
  // A reference to one of the ceremony's own strings, so the c_str() taken below stays valid
  // through the call.
  const std::wstring& displayName = ceremony.userDisplayName.empty() ? ceremony.userName : ceremony.userDisplayName;
  WEBAUTHN_USER_ENTITY_INFORMATION user{WEBAUTHN_USER_ENTITY_INFORMATION_CURRENT_VERSION, DWORD(ceremony.userId.size()),
                                        bytesOf(ceremony.userId), ceremony.userName.c_str(), nullptr,
                                        displayName.c_str()};
  std::vector<WEBAUTHN_COSE_CREDENTIAL_PARAMETER> algorithms;
  for (int32_t algorithm : ceremony.algorithms) {
    algorithms.push_back(
        {WEBAUTHN_COSE_CREDENTIAL_PARAMETER_CURRENT_VERSION, WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY, LONG(algorithm)});
  }
  // Taken only after the loop, since push_back may move the array.
  WEBAUTHN_COSE_CREDENTIAL_PARAMETERS parameters{DWORD(algorithms.size()), algorithms.data()};
  WEBAUTHN_CLIENT_DATA clientData = clientDataOf(ceremony.clientDataJson);
  // A named local, because options holds a bare pointer into it until run() returns.
  CredentialList excluded(ceremony.excludeCredentials);

  auto options = optionsOf<WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS>(_versions->makeCredentialOptions, ceremony);
  // Preferred asks for a discoverable credential without failing where the
  // authenticator cannot store one; the first API versions know only required.
  options.bRequireResidentKey = ceremony.residentKey == CeremonyResidentKey::required;
  // The preferred flag exists only from version 4 of the struct. On an older one, preferred leaves
  // both flags off, the same as discouraged.
  if (_versions->makeCredentialOptions >= WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS_VERSION_4) {
    options.bPreferResidentKey = ceremony.residentKey == CeremonyResidentKey::preferred;
  }
  options.dwAttestationConveyancePreference = WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_NONE;
  options.pExcludeCredentialList = excluded.get();

  ApiResult<WEBAUTHN_CREDENTIAL_ATTESTATION> made(_api.freeCredentialAttestation);
  // The call runs on this thread before run() returns, so capturing locals by reference is sound.
  // The cancellation id is set inside because run() creates it.
  const HRESULT result = run([&](GUID* cancellationId) {
    options.pCancellationId = cancellationId;
    return _api.makeCredential(window, &rp, &user, &parameters, &clientData, &options, made.out());
  });
  if (FAILED(result)) fail(result, "WebAuthNAuthenticatorMakeCredential");
  const WEBAUTHN_CREDENTIAL_ATTESTATION* attestation = made.get();
  // Success with a null result would otherwise be dereferenced below.
  if (!attestation) throw CeremonyError(CeremonyFailure::failed, "WebAuthNAuthenticatorMakeCredential gave no credential");
  // The copies are made before made goes out of scope and frees the attestation. The client data
  // goes back with them because it is the text the API hashed.
  return {copyOf(attestation->pbCredentialId, attestation->cbCredentialId),
          copyOf(attestation->pbAuthenticatorData, attestation->cbAuthenticatorData),
          copyOf(attestation->pbAttestationObject, attestation->cbAttestationObject), ceremony.clientDataJson};
}

MadeAssertion WindowsWebAuthn::getAssertion(HWND window, const AssertionCeremony& ceremony) {
  if (!_versions) throw CeremonyError(CeremonyFailure::unavailable, "the Windows WebAuthn API is not available");
  WEBAUTHN_CLIENT_DATA clientData = clientDataOf(ceremony.clientDataJson);
  CredentialList allowed(ceremony.allowCredentials);

  auto options = optionsOf<WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS>(_versions->getAssertionOptions, ceremony);
  // Null for an empty list, which leaves the choice to the discoverable credentials stored for
  // this relying party.
  options.pAllowCredentialList = allowed.get();

  ApiResult<WEBAUTHN_ASSERTION> got(_api.freeAssertion);
  const HRESULT result = run([&](GUID* cancellationId) {
    options.pCancellationId = cancellationId;
    return _api.getAssertion(window, ceremony.rpId.c_str(), &clientData, &options, got.out());
  });
  if (FAILED(result)) fail(result, "WebAuthNAuthenticatorGetAssertion");
  const WEBAUTHN_ASSERTION* assertion = got.get();
  if (!assertion) throw CeremonyError(CeremonyFailure::failed, "WebAuthNAuthenticatorGetAssertion gave no assertion");
  // A missing user id becomes empty bytes through copyOf and is not an error: authenticators may
  // leave it out when an allow list was given.
  return {copyOf(assertion->Credential.pbId, assertion->Credential.cbId),
          copyOf(assertion->pbAuthenticatorData, assertion->cbAuthenticatorData),
          copyOf(assertion->pbSignature, assertion->cbSignature), copyOf(assertion->pbUserId, assertion->cbUserId),
          ceremony.clientDataJson};
}

}  // namespace app
