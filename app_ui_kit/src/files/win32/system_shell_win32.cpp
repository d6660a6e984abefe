// The shell's side of opening and revealing files on Windows: ShellExecuteW
// opens links and (mapped) paths, SHOpenFolderAndSelectItems shows a file in
// Explorer (windows/file_shell).
#include <QString>

#include "app_ui_kit/files/file_helpers.h"
#include "win32_file_shell.h"

namespace kit {

namespace {

class Win32SystemShell : public SystemShell {
 public:
  bool open(const QString& target, bool isUri) override {
    const std::wstring wide = target.toStdWString();
    return win32shell::shellOpen(isUri ? wide
                                       : win32shell::windowsPathForExplorer(wide, win32shell::processExplorerPathFacts()));
  }
  QCoro::Task<bool> selectInFileManager(QString path) override {
    const std::wstring mapped =
        win32shell::windowsPathForExplorer(path.toStdWString(), win32shell::processExplorerPathFacts());
    co_return win32shell::selectInExplorer(mapped);
  }
  void markFromInternet(const QString& path) override { win32shell::markFromInternet(path.toStdWString()); }
};

}  // namespace

std::unique_ptr<SystemShell> makePlatformSystemShell() { return std::make_unique<Win32SystemShell>(); }

}  // namespace kit
