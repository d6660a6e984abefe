#pragma once
// How the host reaches a Windows Runtime class: its activation factory by the
// class name, asked for one interface. The system's RoGetActivationFactory, or
// a test's fake in its place.

#include <windows.h>

#include <functional>

namespace host {

using ActivationFactorySource = std::function<HRESULT(const wchar_t* classId, REFIID iid, void** factory)>;
ActivationFactorySource SystemActivationFactories();

}  // namespace host
