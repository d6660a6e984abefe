#pragma once
// Holds one reference of a COM interface and releases it at the end.

namespace host {

template <typename T>
struct ComRef {
  T* p = nullptr;

  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  // For a call that hands out a new reference: the one held before is released.
  T** put() {
    Reset();
    return &p;
  }
  T* get() const { return p; }
  T* operator->() const { return p; }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // Gives the reference away.
  T* Detach() {
    T* kept = p;
    p = nullptr;
    return kept;
  }
};

}  // namespace host
