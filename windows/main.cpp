// The host program: single instance, main window, engine and plug-ins.

#include <windows.h>
#include <ole2.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/engine_project.h"
#include "host_entry.h"
#include "host_window.h"
#include "instance_search.h"
#include "linkwell/linkwell_c_api.h"
#include "share_payload_handoff.h"
#include "win32_share_activation.h"
#include "sharewell/sharewell_c_api.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // The share-target activation, else the existing files named on the command line.
  std::optional<std::string> sharePayload = host::ReadSharePayload([] { return host::SystemShareActivation(); });

  HWND otherInstance = nullptr;
  EnumWindows(&host::FindOtherInstanceWindow, reinterpret_cast<LPARAM>(&otherInstance));
  if (otherInstance) {
    DWORD processId = 0;
    GetWindowThreadProcessId(otherInstance, &processId);
    if (processId != 0) AllowSetForegroundWindow(processId);
    // A share payload goes to the share receiver; otherwise the deep-link
    // plug-in hands the link of this start over.
    int exitCode = 0;
    if (sharePayload) {
      const host::ShareHandOff handOff = host::SendSharePayloadToInstance(otherInstance, *sharePayload);
      exitCode = host::ReportShareHandOff(handOff);
      // An instance that did not answer is not raised: that would wait on it too.
      if (handOff == host::ShareHandOff::notDelivered) return exitCode;
    } else {
      LinkwellHandOffToInstance(otherInstance);
    }
    host::BringInstanceWindowToFront(otherInstance);
    return exitCode;
  }

  if (sharePayload) SharewellSetInitialMedia(sharePayload->c_str());
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) host::OpenDebugConsole();
  OleInitialize(nullptr);

  engine::EngineProject project = engine::MakeEngineProject(L"data");
  project.entryPointArguments = host::ReadCommandLineArguments();

  auto window = std::make_unique<host::HostWindow>(project);
  if (!window->Create(L"Pelorin Chat", {10, 10}, {1280, 720})) {
    window.reset();
    return 1;
  }
  window->SetQuitWhenClosed(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  window->Destroy();
  OleUninitialize();
  window.reset();
  return 0;
}
