#pragma once
#include <exception>

namespace app::test {
// True for an ActivationError without message.
bool isActivationError(std::exception_ptr error);
std::exception_ptr businessError(int code);
// Registers the messenger service client over the registered transport.
void registerSoapVcAppApi();
void registerSignInApis();
}  // namespace app::test
