#pragma once
// The server client's entries of the registry's API-access step, each
// registered only when absent. LegacyServiceLocator calls them in its order:
//
//   registerSoapTransport();          // 1. SoapClient
//   ... ConnectivityService ...        // 2.
//   registerSessionCollaborators();   // 3. LocalizationProvider, 4. UnauthorizedHandler
//   ... SessionProvider, the SOAP services ...

namespace app {

// SoapClient over its own network access, on the registered Clock, trusting
// the configured extra certificate authorities.
void registerSoapTransport();

// LocalizationProvider = a LocalizationProviderStub, then UnauthorizedHandler
// = an UnauthorizedHandlerImpl.
void registerSessionCollaborators();

}  // namespace app
