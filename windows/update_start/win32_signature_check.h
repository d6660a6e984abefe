#pragma once
// The installer's Authenticode check before it starts: WinVerifyTrust must
// trust the file's signature, and the signer's certificate must name the
// expected publisher. Qt-free, so that the cross-build tests it under Wine.

#include <string>

namespace winupdate {

// The simple display name of the file's signer (empty when it has no readable signature).
std::wstring SignerName(const std::wstring& path);

// True when the signature is trusted and its signer is the publisher; else
// false with the problem.
bool CheckInstallerSignature(const std::wstring& path, const std::wstring& publisher, std::string& problem);

}  // namespace winupdate
