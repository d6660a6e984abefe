// Finds data/web_auth.so beside the binary that holds this code (app.so sits
// in data/ next to the host; test programs one folder above it) and resolves
// its exports once.

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

#include "ui/sign_in/sign_in_browser.h"

namespace app {

namespace {

// Either both pointers are set or both are null; module() discards a library that offers just one.
struct Module {
  CreateSignInBrowserFn create = nullptr;
  PrepareSignInBrowserFn prepare = nullptr;
};

// Asks the dynamic linker which binary contains this very function, so the result does not depend
// on the working directory or the host program's path. Empty if that lookup fails.
QString ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

const Module& module() {
  // Runs on first use only, and a failure is remembered too: later calls do not search again.
  static const Module loaded = [] {
    Module m;
    const QString folder = ownFolder();
    for (const QString& candidate : {folder + QStringLiteral("/web_auth.so"), folder + QStringLiteral("/data/web_auth.so")}) {
      if (!QFileInfo::exists(candidate)) continue;
      // The library stays loaded after this object goes out of scope, so the resolved pointers
      // remain valid.
      QLibrary library(candidate);
      if (!library.load()) {
        qWarning().noquote() << "[WebAuth] cannot load the browser module:" << library.errorString();
        continue;
      }
      m.create = reinterpret_cast<CreateSignInBrowserFn>(library.resolve(kCreateSignInBrowserSymbol));
      m.prepare = reinterpret_cast<PrepareSignInBrowserFn>(library.resolve(kPrepareSignInBrowserSymbol));
      if (m.create && m.prepare) return m;
      m = {};
    }
    qWarning() << "[WebAuth] no browser module next to" << folder;
    return m;
  }();
  return loaded;
}

}  // namespace

bool prepareSignInBrowser() {
  const Module& m = module();
  if (!m.prepare) return false;
  m.prepare();
  return true;
}

QWidget* createSignInBrowser(const SignInBrowserSpec& spec, QWidget* parent) {
  if (!prepareSignInBrowser()) return nullptr;
  // create needs no check of its own, since a successful prepare means both were found.
  return module().create(spec, parent);
}

}  // namespace app
