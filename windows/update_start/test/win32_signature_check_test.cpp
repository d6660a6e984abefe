// The installer's Authenticode check under Wine: an unsigned installer and
// one signed by a foreign publisher (osslsigncode, a self-made certificate)
// are both refused; the signer's name is read from the signature. Wine does
// not refuse the self-made root, so there the publisher check does.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "beside_exe.h"
#include "win32_signature_check.h"

namespace {

TEST(Win32SignatureCheck, UnsignedAndForeignInstallersAreRefused) {
  const std::wstring publisher = L"Pelorin Chat Ltd";
  std::string problem;
  EXPECT_FALSE(winupdate::CheckInstallerSignature(besideExe(L"update_start_recorder.exe"), publisher, problem));
  EXPECT_NE(problem.find("signature not trusted"), std::string::npos) << problem;
  EXPECT_TRUE(winupdate::SignerName(besideExe(L"update_start_recorder.exe")).empty());

  const std::wstring foreign = besideExe(L"update_start_recorder_foreign.exe");
  EXPECT_EQ(winupdate::SignerName(foreign), L"Foreign Publisher Ltd");
  problem.clear();
  EXPECT_FALSE(winupdate::CheckInstallerSignature(foreign, publisher, problem));
  // Windows refuses the self-made root already; Wine's WinVerifyTrust trusts
  // it, and the publisher check refuses the file.
  const bool untrusted = problem.find("signature not trusted") != std::string::npos;
  const bool foreignSigner = problem == "signed by \"Foreign Publisher Ltd\", not by \"Pelorin Chat Ltd\"";
  EXPECT_TRUE(untrusted || foreignSigner) << problem;
}

}  // namespace
