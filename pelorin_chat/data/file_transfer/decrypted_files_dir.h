#pragma once
// The folder of decrypted plaintext copies (openable copies of containers and
// temporary files of bytes that exist in memory only): "hv_files/<run>" in the
// application's temporary folder. Its first use in a run deletes what earlier
// runs left there (a crash skips the cleanup at quit); quitting and signing
// out empty it.

#include <QString>

namespace app {

// This run's folder, created when missing.
QString decryptedFilesRunDir(const QString& tempRoot = {});
// Deletes this run's folder (at quit and sign-out); the next use makes it anew.
void emptyDecryptedFilesOfRun(const QString& tempRoot = {});

}  // namespace app
