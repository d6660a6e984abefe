#pragma once
// A completion handler for an asynchronous Windows Runtime operation: a free
// threaded COM object that runs `body` once the operation ends. It answers the
// handler's own interface id (the generic instance's), IUnknown and IAgileObject.

#include <windows.h>

#include <asyncinfo.h>
#include <objidl.h>

#include <atomic>
#include <functional>

namespace host {

template <typename Handler, typename Operation>
class Completion final : public Handler {
 public:
  Completion(const IID& iid, std::function<void(Operation*, AsyncStatus)> body)
      : _iid(iid), _body(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAgileObject || riid == _iid) {
      *out = static_cast<Handler*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Operation* operation, AsyncStatus status) override {
    _body(operation, status);
    return S_OK;
  }

 private:
  const IID& _iid;
  std::function<void(Operation*, AsyncStatus)> _body;
  std::atomic<ULONG> _refs{1};
};

}  // namespace host
