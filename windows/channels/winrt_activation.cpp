/*
 * Turns a class name into its activation factory through the Windows Runtime.
 */
#include "winrt_activation.h"

#include <roapi.h>
#include <winstring.h>

#include <cwchar>

namespace host {

ActivationFactorySource SystemActivationFactories() {
  return [](const wchar_t* classId, REFIID iid, void** factory) -> HRESULT {
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    // The reference borrows classId's characters and uses header as storage, so nothing is freed.
    HRESULT hr = WindowsCreateStringReference(classId, static_cast<UINT32>(std::wcslen(classId)), &header, &name);
    if (FAILED(hr)) return hr;
    return RoGetActivationFactory(name, iid, factory);
  };
}

}  // namespace host
