// WindowsWebAuthn over a fake API table: every field of a ceremony reaches
// the API's structs and every field of its results comes back, failures map
// by HRESULT, the API version picks the struct versions (or none), and
// cancel() reaches the running operation's cancellation id. The real loader
// runs too: Wine has no webauthn.dll, so passkeys are not available there.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "win32/windows_webauthn.h"

namespace app {
namespace {

// Holds its own copy of the id and type, since the API's structs only point at memory the caller
// keeps for the duration of the call.
struct SeenCredential {
  Bytes id;
  std::wstring type;
  DWORD transports = 0;
  bool operator==(const SeenCredential&) const = default;
};

// What the fake API was given, copied while the call ran, and what it answers.
struct FakeApi {
  // Version 3 is the default because it brings the newest struct versions these tests expect; the
  // version tests lower or raise it before building the object under test.
  DWORD version = WEBAUTHN_API_VERSION_3;
  HRESULT result = S_OK;

  HWND window = nullptr;
  std::wstring rpId, rpName, userName, userDisplayName, hashAlgorithm;
  Bytes userId;
  std::string clientData;
  std::vector<std::pair<std::wstring, LONG>> algorithms;
  // 99 marks a value that was never passed. Zero would not do for the attachment, because ANY is
  // itself 0.
  DWORD optionsVersion = 0, timeoutMs = 0, attachment = 99, userVerification = 0, attestation = 99;
  BOOL residentKey = -1, preferResidentKey = -1;  // -1: not given (or not in the struct's version)
  // Starts away from the expected 0, so an untouched field cannot pass for an empty legacy list.
  DWORD legacyListCount = 99;
  bool listGiven = false;
  std::vector<SeenCredential> credentials;
  // Stays empty if a ceremony passes no cancellation id, which the tests can tell from an all-zero
  // one.
  std::optional<GUID> cancellationId;
  std::vector<GUID> cancels;
  // Counts the ceremonies that reached the API and the results handed back for release.
  int calls = 0, frees = 0;

  // The answers the fake gives. Its result structs point into these vectors, so they must not be
  // resized while a ceremony is reading its result.
  Bytes credentialId{1, 2, 3}, authenticatorData{0xad, 0xa7}, attestationObject{0xa3, 0x63}, signature{0x30, 0x45},
      userHandle{0x75};
  // The results live inside the fake and are not allocated, so the free functions can recognise
  // them by address.
  WEBAUTHN_CREDENTIAL_ATTESTATION madeCredential{};
  WEBAUTHN_ASSERTION madeAssertion{};

  // Runs inside the ceremony's call (for the cancel test).
  std::function<void()> whileCalled;
  // A promise can be set only once, so at most one cancel may reach a given FakeApi.
  std::promise<void> cancelReached;
  // Data1 goes up with each id handed out, so the first is 0x1000, the next 0x1001, and no two
  // ceremonies in a test share one.
  GUID nextId{0x1000, 1, 2, {3}};
};

// The API is a table of plain function pointers with no context argument, so the fakes find their
// state through this global. It has to be set before the first of them is called.
FakeApi* fake = nullptr;

// Shows a null pointer as a visible text, so a name that was not passed cannot be mistaken for an
// empty one.
std::wstring text(PCWSTR value) { return value ? value : L"<null>"; }
Bytes bytes(const BYTE* data, DWORD size) { return Bytes(data, data + size); }

// Records what both ceremonies have in common. Credentials are appended and never cleared here, so
// a test that runs several ceremonies on one FakeApi has to clear them itself.
void seeCommon(HWND window, PCWEBAUTHN_CLIENT_DATA clientData, DWORD version, DWORD timeout, DWORD attachment,
               DWORD verification, GUID* cancellationId, const WEBAUTHN_CREDENTIALS& legacyList,
               PCWEBAUTHN_CREDENTIAL_LIST list) {
  ++fake->calls;
  fake->window = window;
  fake->clientData.assign(reinterpret_cast<const char*>(clientData->pbClientDataJSON), clientData->cbClientDataJSON);
  fake->hashAlgorithm = text(clientData->pwszHashAlgId);
  fake->optionsVersion = version;
  fake->timeoutMs = timeout;
  fake->attachment = attachment;
  fake->userVerification = verification;
  // Copied before the hook at the end runs, so a cancel sent from there can be compared with it.
  if (cancellationId) fake->cancellationId = *cancellationId;
  fake->legacyListCount = legacyList.cCredentials;
  fake->listGiven = list != nullptr;
  // A null list is skipped; listGiven above keeps that apart from a list with no entries.
  for (DWORD i = 0; list && i < list->cCredentials; ++i) {
    const WEBAUTHN_CREDENTIAL_EX& c = *list->ppCredentials[i];
    fake->credentials.push_back({bytes(c.pbId, c.cbId), text(c.pwszCredentialType), c.dwTransports});
  }
  // Runs last, once everything has been recorded, and holds the API call open until it returns.
  if (fake->whileCalled) fake->whileCalled();
}

DWORD WINAPI fakeVersion() { return fake->version; }

HRESULT WINAPI fakeMakeCredential(HWND window, PCWEBAUTHN_RP_ENTITY_INFORMATION rp,
                                  PCWEBAUTHN_USER_ENTITY_INFORMATION user,
                                  PCWEBAUTHN_COSE_CREDENTIAL_PARAMETERS parameters, PCWEBAUTHN_CLIENT_DATA clientData,
                                  PCWEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS options,
                                  PWEBAUTHN_CREDENTIAL_ATTESTATION* made) {
  fake->rpId = text(rp->pwszId);
  fake->rpName = text(rp->pwszName);
  fake->userId = bytes(user->pbId, user->cbId);
  fake->userName = text(user->pwszName);
  fake->userDisplayName = text(user->pwszDisplayName);
  for (DWORD i = 0; i < parameters->cCredentialParameters; ++i) {
    fake->algorithms.emplace_back(text(parameters->pCredentialParameters[i].pwszCredentialType),
                                  parameters->pCredentialParameters[i].lAlg);
  }
  fake->residentKey = options->bRequireResidentKey;
  // bPreferResidentKey exists only from version 4 of the options. For an older struct the field is
  // not read and the recorded value stays -1.
  if (options->dwVersion >= WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS_VERSION_4) {
    fake->preferResidentKey = options->bPreferResidentKey;
  }
  fake->attestation = options->dwAttestationConveyancePreference;
  seeCommon(window, clientData, options->dwVersion, options->dwTimeoutMilliseconds, options->dwAuthenticatorAttachment,
            options->dwUserVerificationRequirement, options->pCancellationId, options->CredentialList,
            options->pExcludeCredentialList);
  // A failure is returned only after the inputs are recorded, and the result pointer is left unset
  // as there is nothing to free.
  if (FAILED(fake->result)) return fake->result;
  WEBAUTHN_CREDENTIAL_ATTESTATION& a = fake->madeCredential;
  // The struct's version tells the reader which of its fields are filled in.
  a.dwVersion = WEBAUTHN_CREDENTIAL_ATTESTATION_VERSION_3;
  a.cbCredentialId = DWORD(fake->credentialId.size());
  a.pbCredentialId = fake->credentialId.data();
  a.cbAuthenticatorData = DWORD(fake->authenticatorData.size());
  a.pbAuthenticatorData = fake->authenticatorData.data();
  a.cbAttestationObject = DWORD(fake->attestationObject.size());
  a.pbAttestationObject = fake->attestationObject.data();
  *made = &a;
  return S_OK;
}

HRESULT WINAPI fakeGetAssertion(HWND window, LPCWSTR rpId, PCWEBAUTHN_CLIENT_DATA clientData,
                                PCWEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS options, PWEBAUTHN_ASSERTION* made) {
  fake->rpId = text(rpId);
  seeCommon(window, clientData, options->dwVersion, options->dwTimeoutMilliseconds, options->dwAuthenticatorAttachment,
            options->dwUserVerificationRequirement, options->pCancellationId, options->CredentialList,
            options->pAllowCredentialList);
  // As in fakeMakeCredential, a failing call hands out no result.
  if (FAILED(fake->result)) return fake->result;
  WEBAUTHN_ASSERTION& a = fake->madeAssertion;
  a.dwVersion = WEBAUTHN_ASSERTION_VERSION_1;
  // The credential id is nested in its own versioned struct here, unlike the attestation, which
  // holds it directly.
  a.Credential = {WEBAUTHN_CREDENTIAL_CURRENT_VERSION, DWORD(fake->credentialId.size()), fake->credentialId.data(),
                  WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY};
  a.cbAuthenticatorData = DWORD(fake->authenticatorData.size());
  a.pbAuthenticatorData = fake->authenticatorData.data();
  a.cbSignature = DWORD(fake->signature.size());
  a.pbSignature = fake->signature.data();
  a.cbUserId = DWORD(fake->userHandle.size());
  a.pbUserId = fake->userHandle.data();
  *made = &a;
  return S_OK;
}

void WINAPI fakeFreeAttestation(PWEBAUTHN_CREDENTIAL_ATTESTATION made) {
  // Only the address handed out counts, so releasing a copy or a different pointer would leave the
  // count short.
  if (made == &fake->madeCredential) ++fake->frees;
}
void WINAPI fakeFreeAssertion(PWEBAUTHN_ASSERTION made) {
  if (made == &fake->madeAssertion) ++fake->frees;
}
HRESULT WINAPI fakeCancellationId(GUID* id) {
  *id = fake->nextId;
  ++fake->nextId.Data1;
  return S_OK;
}
HRESULT WINAPI fakeCancel(const GUID* id) {
  // The id is stored before the promise is set, so a ceremony waiting on that promise resumes with
  // the cancel already recorded.
  fake->cancels.push_back(*id);
  fake->cancelReached.set_value();
  return S_OK;
}
// The name ends up in the exception text, as the failure test checks.
PCWSTR WINAPI fakeErrorName(HRESULT result) { return result == kWebAuthnUserCancelled ? L"NotAllowedError" : L"UnknownError"; }

// The entries are matched by position, so they have to follow the member order of
// WebAuthnFunctions.
constexpr WebAuthnFunctions kFakeFunctions{fakeVersion,         fakeMakeCredential, fakeGetAssertion,
                                           fakeFreeAttestation, fakeFreeAssertion,  fakeCancellationId,
                                           fakeCancel,          fakeErrorName};

class WindowsWebAuthnTest : public ::testing::Test {
 protected:
  // Clears the global, so no later test can reach this fixture's FakeApi after it is gone.
  ~WindowsWebAuthnTest() override { fake = nullptr; }

  // Fills every field with a value of its own, including two algorithms and one excluded
  // credential with and one without a transport, so a lost or swapped field shows up.
  CreationCeremony creation() const {
    CreationCeremony c;
    c.rpId = L"pelorin.example";
    c.rpName = L"Pelorin";
    c.userId = {0xf0, 0x0d};
    c.userName = L"Zoë";
    c.userDisplayName = L"Zoë's laptop";
    c.clientDataJson = R"({"type":"webauthn.create","challenge":"AQID"})";
    c.algorithms = {-7, -257};
    c.timeoutMs = 120000;
    c.userVerification = CeremonyUserVerification::required;
    c.residentKey = CeremonyResidentKey::required;
    c.excludeCredentials = {{{9, 9}, WEBAUTHN_CTAP_TRANSPORT_USB}, {{8}, 0}};
    return c;
  }

  FakeApi api;
  // This member exists for the assignment in its initialiser. Members are initialised in
  // declaration order, so it has to stay after api and before webAuthn.
  FakeApi* installed = fake = &api;  // before the object under test asks for the version
  WindowsWebAuthn webAuthn{kFakeFunctions};
  // An arbitrary non-null handle; the fake only stores it for comparison and never uses it as a
  // window.
  HWND window = reinterpret_cast<HWND>(0x1234);
};

TEST_F(WindowsWebAuthnTest, makeCredentialPassesEveryFieldAndReadsTheResult) {
  ASSERT_TRUE(webAuthn.isAvailable());
  const MadeCredential made = webAuthn.makeCredential(window, creation());

  EXPECT_EQ(api.window, window);
  EXPECT_EQ(api.rpId, L"pelorin.example");
  EXPECT_EQ(api.rpName, L"Pelorin");
  EXPECT_EQ(api.userId, (Bytes{0xf0, 0x0d}));
  EXPECT_EQ(api.userName, L"Zoë");
  EXPECT_EQ(api.userDisplayName, L"Zoë's laptop");
  EXPECT_EQ(api.clientData, R"({"type":"webauthn.create","challenge":"AQID"})");
  EXPECT_EQ(api.hashAlgorithm, L"SHA-256");
  // Both algorithms arrive in the order given, which WebAuthn treats as the order of preference.
  EXPECT_EQ(api.algorithms, (std::vector<std::pair<std::wstring, LONG>>{{L"public-key", -7}, {L"public-key", -257}}));
  // API version 3 leads to version 4 of the creation options, the first that can express a
  // preferred resident key.
  EXPECT_EQ(api.optionsVersion, DWORD(WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS_VERSION_4));
  EXPECT_EQ(api.timeoutMs, 120000u);
  EXPECT_EQ(api.attachment, DWORD(WEBAUTHN_AUTHENTICATOR_ATTACHMENT_ANY));
  EXPECT_EQ(api.userVerification, DWORD(WEBAUTHN_USER_VERIFICATION_REQUIREMENT_REQUIRED));
  EXPECT_EQ(api.residentKey, TRUE);
  EXPECT_EQ(api.preferResidentKey, FALSE);
  EXPECT_EQ(api.attestation, DWORD(WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_NONE));
  // The excluded credentials travel in the newer list, which carries transports, so the legacy one
  // has to stay empty.
  EXPECT_EQ(api.legacyListCount, 0u);
  EXPECT_EQ(api.credentials, (std::vector<SeenCredential>{{{9, 9}, L"public-key", WEBAUTHN_CTAP_TRANSPORT_USB},
                                                          {{8}, L"public-key", 0}}));
  ASSERT_TRUE(api.cancellationId);
  // The first id the fake hands out, so nothing before this ceremony, including the constructor,
  // has drawn one.
  EXPECT_EQ(api.cancellationId->Data1, 0x1000u);

  EXPECT_EQ(made.credentialId, api.credentialId);
  EXPECT_EQ(made.authenticatorData, api.authenticatorData);
  EXPECT_EQ(made.attestationObject, api.attestationObject);
  // The fake returns no client data, so this text has to come from the request itself.
  EXPECT_EQ(made.clientDataJson, R"({"type":"webauthn.create","challenge":"AQID"})");
  // The API's result is released exactly once, and the values in made are copies that do not
  // depend on it.
  EXPECT_EQ(api.frees, 1);
}

TEST_F(WindowsWebAuthnTest, requiredNamesStandInWhenAbsentAndNoExcludeListIsNoList) {
  CreationCeremony c = creation();
  c.rpName.clear();
  c.userDisplayName.clear();
  c.excludeCredentials.clear();
  c.residentKey = CeremonyResidentKey::discouraged;
  webAuthn.makeCredential(window, c);
  // An empty relying party name is replaced by the relying party id, and below, an empty display
  // name by the user name.
  EXPECT_EQ(api.rpName, L"pelorin.example");
  EXPECT_EQ(api.userDisplayName, L"Zoë");
  // An empty exclude list is passed as a null pointer and not as a list with a count of zero.
  EXPECT_FALSE(api.listGiven);
  EXPECT_EQ(api.residentKey, FALSE);
  EXPECT_EQ(api.preferResidentKey, FALSE);
}

TEST(WindowsWebAuthnResidentKey, preferredIsPreferredNotRequired) {
  struct Case {
    DWORD api;
    CeremonyResidentKey given;
    // Expected values of the two flags. Preferred sets only the second one, because requiring a
    // discoverable credential could make the ceremony fail on an authenticator that cannot store
    // one.
    BOOL require, prefer;  // prefer -1: the struct's version has no such field
  } cases[] = {
      {WEBAUTHN_API_VERSION_3, CeremonyResidentKey::preferred, FALSE, TRUE},
      {WEBAUTHN_API_VERSION_3, CeremonyResidentKey::required, TRUE, FALSE},
      // The first API versions cannot prefer: not discoverable rather than a failure.
      {WEBAUTHN_API_VERSION_1, CeremonyResidentKey::preferred, FALSE, -1},
      {WEBAUTHN_API_VERSION_1, CeremonyResidentKey::required, TRUE, -1},
  };
  for (const Case& c : cases) {
    // A new FakeApi for each case puts both flags back to -1, so a value from the previous case
    // cannot leak in.
    FakeApi api;
    api.version = c.api;
    // Set before the object is built, because it picks its struct versions from what the API
    // reports.
    fake = &api;
    WindowsWebAuthn webAuthn(kFakeFunctions);
    CreationCeremony ceremony;
    ceremony.residentKey = c.given;
    webAuthn.makeCredential(nullptr, ceremony);
    EXPECT_EQ(api.residentKey, c.require) << c.api << ' ' << int(c.given);
    EXPECT_EQ(api.preferResidentKey, c.prefer) << c.api << ' ' << int(c.given);
  }
  fake = nullptr;
}

TEST_F(WindowsWebAuthnTest, getAssertionPassesEveryFieldAndReadsTheResult) {
  struct Case {
    CeremonyUserVerification given;
    DWORD expected;
  } cases[] = {
      {CeremonyUserVerification::required, WEBAUTHN_USER_VERIFICATION_REQUIREMENT_REQUIRED},
      {CeremonyUserVerification::preferred, WEBAUTHN_USER_VERIFICATION_REQUIREMENT_PREFERRED},
      {CeremonyUserVerification::discouraged, WEBAUTHN_USER_VERIFICATION_REQUIREMENT_DISCOURAGED},
  };
  for (const Case& c : cases) {
    // The fake appends credentials, so without this the second round would see six instead of
    // three.
    api.credentials.clear();
    // Three credentials, with ids of different lengths and one with no transport, show that each
    // keeps its own length and hint.
    AssertionCeremony ceremony{L"pelorin.example", R"({"type":"webauthn.get"})", 30000, c.given,
                               {{{1, 2, 3}, WEBAUTHN_CTAP_TRANSPORT_INTERNAL}, {{4}, 0}, {{5, 6}, WEBAUTHN_CTAP_TRANSPORT_NFC}}};
    const MadeAssertion made = webAuthn.getAssertion(window, ceremony);
    EXPECT_EQ(api.userVerification, c.expected);
    EXPECT_EQ(api.window, window);
    EXPECT_EQ(api.rpId, L"pelorin.example");
    EXPECT_EQ(api.clientData, R"({"type":"webauthn.get"})");
    EXPECT_EQ(api.hashAlgorithm, L"SHA-256");
    EXPECT_EQ(api.timeoutMs, 30000u);
    // API version 3 leads to version 5 of the assertion options; the numbering runs separately
    // from that of the creation options.
    EXPECT_EQ(api.optionsVersion, DWORD(WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS_VERSION_5));
    EXPECT_EQ(api.credentials, (std::vector<SeenCredential>{{{1, 2, 3}, L"public-key", WEBAUTHN_CTAP_TRANSPORT_INTERNAL},
                                                            {{4}, L"public-key", 0},
                                                            {{5, 6}, L"public-key", WEBAUTHN_CTAP_TRANSPORT_NFC}}));
    EXPECT_EQ(made.credentialId, api.credentialId);
    EXPECT_EQ(made.authenticatorData, api.authenticatorData);
    EXPECT_EQ(made.signature, api.signature);
    EXPECT_EQ(made.userHandle, api.userHandle);
    // As with creation, the client data is taken from the request.
    EXPECT_EQ(made.clientDataJson, R"({"type":"webauthn.get"})");
  }
  // One release for each of the three rounds.
  EXPECT_EQ(api.frees, 3);

  // An empty allow list: any discoverable credential.
  webAuthn.getAssertion(window, {L"pelorin.example", "{}", 60000, CeremonyUserVerification::preferred, {}});
  // As with the exclude list, empty means a null pointer here.
  EXPECT_FALSE(api.listGiven);
  EXPECT_EQ(api.legacyListCount, 0u);
}

TEST_F(WindowsWebAuthnTest, failuresMapByResultAndNameTheErrorForTheLog) {
  struct Case {
    HRESULT result;
    CeremonyFailure expected;
  } cases[] = {
      {kWebAuthnUserCancelled, CeremonyFailure::cancelled},
      {HRESULT_FROM_WIN32(ERROR_CANCELLED), CeremonyFailure::cancelled},
      {HRESULT_FROM_WIN32(ERROR_TIMEOUT), CeremonyFailure::timedOut},
      {NTE_EXISTS, CeremonyFailure::alreadyRegistered},
      {NTE_NOT_FOUND, CeremonyFailure::noCredential},
      {NTE_NO_KEY, CeremonyFailure::noCredential},
      {NTE_INVALID_PARAMETER, CeremonyFailure::failed},
      {E_FAIL, CeremonyFailure::failed},
  };
  for (const Case& c : cases) {
    api.result = c.result;
    // Each result is tried with both ceremonies, so they have to share one mapping.
    for (bool creating : {true, false}) {
      try {
        if (creating) {
          webAuthn.makeCredential(window, creation());
        } else {
          webAuthn.getAssertion(window, {L"pelorin.example", "{}", 60000, CeremonyUserVerification::preferred, {}});
        }
        // Reached only if the failing result was not turned into an exception; the remaining cases
        // still run.
        ADD_FAILURE() << std::hex << c.result << " succeeded";
      } catch (const CeremonyError& e) {
        EXPECT_EQ(e.kind, c.expected) << std::hex << c.result;
        if (c.result == NTE_INVALID_PARAMETER) {
          // The text combines the API function that failed, the API's name for the error and the
          // code in hexadecimal, so the log tells apart failures that share one kind.
          EXPECT_STREQ(e.what(), creating ? "WebAuthNAuthenticatorMakeCredential: UnknownError (0x80090027)"
                                          : "WebAuthNAuthenticatorGetAssertion: UnknownError (0x80090027)");
        }
      }
    }
  }
  // A failed call hands out no result, so nothing may be released.
  EXPECT_EQ(api.frees, 0);
}

TEST(WindowsWebAuthnVersions, theApiVersionPicksTheStructVersionsOrNone) {
  struct Case {
    DWORD api;
    // The expected options versions. API versions 1 and 2 share the older pair and version 3 gets
    // the newer one. Version 7 keeps that same pair, because a newer API must not lead to struct
    // versions this code does not fill in.
    DWORD makeCredential, getAssertion;  // 0: not available
  } cases[] = {
      {0, 0, 0},
      {WEBAUTHN_API_VERSION_1, 3, 4},
      {WEBAUTHN_API_VERSION_2, 3, 4},
      {WEBAUTHN_API_VERSION_3, 4, 5},
      {7, 4, 5},
  };
  for (const Case& c : cases) {
    FakeApi api;
    api.version = c.api;
    fake = &api;
    WindowsWebAuthn webAuthn(kFakeFunctions);
    EXPECT_EQ(webAuthn.isAvailable(), c.makeCredential != 0) << c.api;
    if (!webAuthn.isAvailable()) {
      try {
        // Asking for a ceremony anyway is answered with an exception, and the call count below
        // shows that the API was never entered.
        webAuthn.getAssertion(nullptr, {});
        ADD_FAILURE() << "a ceremony ran on API version " << c.api;
      } catch (const CeremonyError& e) {
        EXPECT_EQ(e.kind, CeremonyFailure::unavailable);
      }
      EXPECT_EQ(api.calls, 0);
      continue;
    }
    webAuthn.makeCredential(nullptr, {});
    EXPECT_EQ(api.optionsVersion, c.makeCredential) << c.api;
    webAuthn.getAssertion(nullptr, {});
    EXPECT_EQ(api.optionsVersion, c.getAssertion) << c.api;
  }
  fake = nullptr;
  // An empty function table, which is what a failed load yields, is treated like API version 0.
  EXPECT_FALSE(WindowsWebAuthn(std::nullopt).isAvailable());
}

TEST_F(WindowsWebAuthnTest, cancelReachesTheRunningOperationByItsId) {
  webAuthn.cancel();  // nothing runs: nothing to cancel, and later ceremonies still run
  EXPECT_TRUE(api.cancels.empty());
  webAuthn.getAssertion(window, {});
  // Copied now, because the next ceremony overwrites the recorded id.
  const GUID firstId = *api.cancellationId;

  // Two signals fix the order: entered tells the test that the ceremony is inside the API, and
  // cancelled keeps it there until the cancel has arrived.
  std::promise<void> entered;
  // Fetched before the thread starts, so the ceremony has a future to wait on as soon as it enters
  // the API.
  std::future<void> cancelled = api.cancelReached.get_future();
  api.whileCalled = [&] {
    entered.set_value();
    cancelled.wait();
  };
  // Written on the ceremony's thread and read only after join(), so it needs no lock.
  std::optional<CeremonyFailure> failure;
  std::thread ceremony([&] {
    try {
      webAuthn.makeCredential(window, creation());  // the fake answers S_OK after the cancel
    } catch (const CeremonyError& e) {
      failure = e.kind;
    }
  });
  // Without this wait the cancel could come before the operation starts. It would then do nothing,
  // as at the top of this test, and the ceremony would wait for it forever.
  entered.get_future().wait();
  webAuthn.cancel();
  ceremony.join();

  // The fake reports success, but a ceremony that was cancelled while running counts as cancelled
  // all the same.
  EXPECT_EQ(failure, CeremonyFailure::cancelled);
  ASSERT_EQ(api.cancels.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(api.cancels[0], *api.cancellationId));
  // Each ceremony draws a fresh id, so a late cancel cannot hit a different operation.
  EXPECT_FALSE(IsEqualGUID(api.cancels[0], firstId));
  // One release is for the first assertion and one for the credential that came back after the
  // cancel.
  EXPECT_EQ(api.frees, 2);  // the answer after the cancel is freed too
}

TEST(WindowsWebAuthnLoader, wineHasNoWebAuthnDllSoPasskeysAreNotAvailable) {
  // Uses the real loader and not the fake table, so the result depends on the machine: it holds
  // where the DLL cannot be loaded, as under Wine.
  EXPECT_FALSE(loadSystemWebAuthn());
  EXPECT_FALSE(WindowsWebAuthn(loadSystemWebAuthn()).isAvailable());
}

}  // namespace
}  // namespace app
