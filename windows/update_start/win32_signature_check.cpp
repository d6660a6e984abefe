/*
 * Accepts an installer only if it passes two checks in order: the Windows trust verdict on its
 * signature, then an exact match of the signer's display name with the expected publisher.
 * SignerName reads that name from the embedded signature and does not judge whether the signature
 * is valid, so the verdict has to come first. A refusal leaves its reason in the problem text.
 */
#include "win32_signature_check.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

namespace winupdate {

namespace {

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call measures and the second fills. With an explicit length no terminating null is
  // counted, so n is the exact size of the result.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// WinVerifyTrust's verdict on the file: 0 when trusted.
LONG trustOf(const std::wstring& path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The verify call leaves state attached to data; a second call with the same structure releases
  // it. The verdict is already saved in status.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

}  // namespace

// Empty when the file has no embedded signature or the signer's certificate or name cannot be
// found.
std::wstring SignerName(const std::wstring& path) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  DWORD encoding = 0, contentType = 0, formatType = 0;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store, &message,
                        nullptr))
    return {};
  std::wstring name;
  DWORD size = 0;
  if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
    std::vector<BYTE> buffer(size);
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
      const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
      // The signer info names its certificate only by issuer and serial number, so those two serve
      // as the search key. Both point into buffer, which must outlive the search.
      CERT_INFO wanted{};
      wanted.Issuer = signer->Issuer;
      wanted.SerialNumber = signer->SerialNumber;
      PCCERT_CONTEXT certificate = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                              CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
      if (certificate) {
        const DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
        // The length includes the terminating null, so 1 means no name. "Foreign Publisher Ltd"
        // gives 22: the string grows to 22 for the call and is then cut to 21, or the null would
        // spoil comparisons.
        if (length > 1) {
          name.resize(length);
          CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
          name.resize(length - 1);
        }
        CertFreeCertificateContext(certificate);
      }
    }
  }
  CryptMsgClose(message);
  CertCloseStore(store, 0);
  return name;
}

bool CheckInstallerSignature(const std::wstring& path, const std::wstring& publisher, std::string& problem) {
  const LONG trust = trustOf(path);
  if (trust != 0) {
    char text[64];
    // The cast prints a negative status as its eight hex digits, such as 0x800B0100 for
    // TRUST_E_NOSIGNATURE.
    std::snprintf(text, sizeof(text), "signature not trusted: 0x%08lX", static_cast<unsigned long>(trust));
    problem = text;
    return false;
  }
  const std::wstring signer = SignerName(path);
  // The comparison is exact, including case and blanks.
  if (signer != publisher) {
    problem = "signed by \"" + narrow(signer) + "\", not by \"" + narrow(publisher) + "\"";
    return false;
  }
  return true;
}

}  // namespace winupdate
