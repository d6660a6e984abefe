// The error family's types, named in a file of their own: the key store
// declares a KeychainLockedError of its own, so no file includes both.
#include "auth_error_kinds.h"

#include "errors/api_error.h"
#include "auth/sign_in_api.h"
#include "registry_access.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app::test {

bool isActivationError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ActivationError& e) {
    return !e.message();
  } catch (...) {
    return false;
  }
}

std::exception_ptr businessError(int code) {
  return std::make_exception_ptr(ApiError::createBusinessError(code, QStringLiteral("server text %1").arg(code)));
}

void registerSoapVcAppApi() { registry::put<vcapp::VcAppApi>(std::make_shared<vcapp::SoapVcAppApi>()); }

void registerSignInApis() { registry::put<AppActivationApi>(std::make_shared<AppActivationApi>()); }

}  // namespace app::test
