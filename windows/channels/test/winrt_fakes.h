#pragma once
// Test support for fakes of Windows Runtime objects: reference counting, the
// IInspectable methods, and handing out a new reference.

#include <windows.h>

#include <inspectable.h>

#include <atomic>

namespace winrt_fakes {

// Reference counting and the IInspectable methods of the fakes.
template <typename... Interfaces>
class Fake : public Interfaces... {
 public:
  virtual ~Fake() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) { return E_NOTIMPL; }

 protected:
  template <typename I>
  HRESULT Answer(I* as, void** out) {
    *out = as;
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<ULONG> _refs{1};
};

template <typename T>
T* Give(T* object, T** out) {
  *out = object;
  return object;
}

}  // namespace winrt_fakes
