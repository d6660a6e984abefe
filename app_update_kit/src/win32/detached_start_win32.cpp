/*
 * Hands Qt strings to the native winupdate calls as wide strings with native separators, and turns
 * their error text back into Qt form. A failed start is thrown as TextError.
 */
#include <QDir>
#include <vector>

#include "app_core_kit/text_exception.h"
#include "app_update_kit/detached_start.h"
#include "win32_detached_start.h"
#include "win32_signature_check.h"

namespace app {

void startDetachedProcess(const DetachedStart& start) {
  std::vector<std::wstring> arguments;
  for (const QString& arg : start.arguments) arguments.push_back(arg.toStdWString());
  std::string error;
  if (!winupdate::StartDetached(QDir::toNativeSeparators(start.program).toStdWString(), arguments, error))
    throw TextError(QStringLiteral("start of %1 failed: %2").arg(start.program, QString::fromStdString(error)));
}

std::optional<QString> installerSignatureProblem(const QString& path, const QString& publisher) {
  std::string problem;
  // An empty optional means the check passed. A problem is returned, not thrown, so the caller has
  // to look at the result.
  if (winupdate::CheckInstallerSignature(QDir::toNativeSeparators(path).toStdWString(), publisher.toStdWString(), problem))
    return std::nullopt;
  return QString::fromStdString(problem);
}

// The user's own temporary folder (under the profile, which only the user can write).
QString updateDownloadFolder() { return QDir::tempPath(); }

}  // namespace app
