#pragma once
// The application identifier of this platform build and the SSO signing
// secret. Both are deployment settings (see app_settings.h) and are never
// logged: setting them registers them with the log's redaction.

#include <QString>
#include <optional>

namespace app {

enum class Ecosystem { windows, macOs, androidHuawei, androidGoogle, iOS, other };

class ProtectedConfig {
 public:
  static void initForWindows();
  static void initForEcosystem(Ecosystem ecosystem);

  static std::optional<QString> appId() { return _appId; }
  static std::optional<QString> ssoSecret() { return _ssoSecret; }
  // The value readers use while none was set: the shared Google/iOS identifier.
  static QString appIdOrFallback();
  static QString ssoSecretOrFallback();

  static void resetForTests();

 private:
  static void set(std::optional<QString> appId);
  static inline std::optional<QString> _appId;
  static inline std::optional<QString> _ssoSecret;
};

}  // namespace app
