#pragma once
// Registration of the program's own helper window classes.

#include <windows.h>

namespace engine {

// Registers a class of this program module once per process and name.
inline void RegisterModuleWindowClass(const wchar_t* name, WNDPROC procedure, UINT style = 0,
                                      HCURSOR cursor = nullptr) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = style;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (!GetClassInfoExW(windowClass.hInstance, name, &existing)) RegisterClassExW(&windowClass);
}

}  // namespace engine
