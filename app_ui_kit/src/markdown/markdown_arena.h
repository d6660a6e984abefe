#pragma once
// The markdown parser's arena.

#include <QtGlobal>
#include <memory>
#include <new>
#include <vector>

namespace kit::markdown::detail {

// Objects of one parse (blocks, inline nodes, delimiters, brackets), made in
// chunks (a deque would allocate every few objects). Only what was handed
// out is constructed and destroyed, and the chunks grow from a small first
// one: most inline texts (a table cell, a list item's line) make a handful
// of nodes. clear() destroys what was made and keeps the chunks for reuse.
template <typename T>
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { clear(); }
  T* make() {
    if (_chunks.empty()) {
      _chunks.emplace_back(static_cast<T*>(::operator new(chunkSize(0) * sizeof(T))));
    } else if (_used == chunkSize(_current)) {
      if (++_current == _chunks.size())
        _chunks.emplace_back(static_cast<T*>(::operator new(chunkSize(_current) * sizeof(T))));
      _used = 0;
    }
    ++_count;
    return new (_chunks[_current].get() + _used++) T();
  }
  // clear(), then frees the chunks after the first `keptChunks`.
  void release(size_t keptChunks) {
    clear();
    if (_chunks.size() > keptChunks) _chunks.resize(keptChunks);
  }
  // How many were made since the last clear().
  qsizetype count() const { return _count; }
  void clear() {
    if (_chunks.empty()) return;
    for (size_t c = 0; c <= _current; ++c) {
      T* items = _chunks[c].get();
      const size_t made = c == _current ? _used : chunkSize(c);
      for (size_t i = 0; i < made; ++i) items[i].~T();
    }
    _current = 0;
    _used = 0;
    _count = 0;
  }

 private:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  struct Release {
    void operator()(T* items) const { ::operator delete(items); }
  };
  static constexpr size_t kFirstChunk = 16;
  static constexpr size_t kLargestChunk = 256;
  static size_t chunkSize(size_t index) { return index >= 4 ? kLargestChunk : kFirstChunk << index; }
  std::vector<std::unique_ptr<T, Release>> _chunks;
  size_t _current = 0;  // the chunk being filled
  size_t _used = 0;     // items made in it
  qsizetype _count = 0;
};

}  // namespace kit::markdown::detail
