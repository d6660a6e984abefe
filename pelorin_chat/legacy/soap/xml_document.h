#pragma once
// A parsed document's storage, shared by the reader that fills it and the
// element views that read it: the element records in one block, the texts in
// UTF-16 blocks, the attributes and the side tables of long texts and far
// names.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "soap/xml_element.h"

namespace app::detail {

// A record's packed word: the name's index in the low 16 bits, the text's
// length in the next 15, whether it has attributes in the top bit. A name
// index or length too large for its bits is written as all ones and kept in
// a table of the document, looked up by the record's position.
inline constexpr quint32 kFarName = 0xFFFF;
inline constexpr quint32 kLongText = 0x7FFF;
inline constexpr quint32 kHasAttributes = 0x80000000u;

inline quint32 packRecord(quint32 name, quint32 textSize, bool hasAttributes) {
  return std::min(name, kFarName) | (std::min(textSize, kLongText) << 16) | (hasAttributes ? kHasAttributes : 0);
}

struct XmlAttributeRecord {
  quint32 name;
  quint32 valueBegin;
  quint32 valueSize;
};

// UTF-16 text in one block. Positions are kept, not pointers, so the block
// may move while it grows; after the read it is trimmed and stays put.
class Utf16Store {
 public:
  Utf16Store() = default;
  Utf16Store(const Utf16Store&) = delete;
  Utf16Store& operator=(const Utf16Store&) = delete;
  ~Utf16Store() { std::free(_data); }

  // Room for at least `more` units after the current end.
  void reserveMore(size_t more) {
    if (_capacity - _size >= more) return;
    resize(std::max(_size + more, _capacity + _capacity / 2));
  }
  void trim() {
    if (_capacity - _size > 64) resize(_size);
  }
  char16_t* end() { return _data + _size; }
  void setEnd(char16_t* end) { _size = size_t(end - _data); }
  const char16_t* data() const { return _data; }
  size_t size() const { return _size; }

 private:
  void resize(size_t capacity) {
    void* grown = std::realloc(_data, std::max<size_t>(capacity, 1) * sizeof(char16_t));
    if (!grown) throw std::bad_alloc();
    _data = static_cast<char16_t*>(grown);
    _capacity = capacity;
  }

  char16_t* _data = nullptr;
  size_t _size = 0;
  size_t _capacity = 0;
};

using IndexTable = std::vector<std::pair<quint32, quint32>>;  // (element, value), by element

inline quint32 lookUp(const IndexTable& table, quint32 element) {
  const auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(element, quint32(0)));
  Q_ASSERT(it != table.end() && it->first == element);
  return it->second;
}

// Everything a parsed document holds. The element records sit in one block
// after a header slot that points back here, so a record finds its document
// from its own position.
class XmlDocument {
 public:
  static constexpr size_t kHeader = 16;
  static_assert(sizeof(XmlElement) == 16 && alignof(XmlElement) <= kHeader);

  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  // The records hold nothing to release: the block is freed without running
  // their destructors.
  ~XmlDocument() { std::free(_block); }

  void allocateElements(size_t capacity) {
    _block = std::malloc(kHeader + std::max<size_t>(capacity, 1) * sizeof(XmlElement));
    if (!_block) throw std::bad_alloc();
    new (_block) const XmlDocument*(this);
    elements = reinterpret_cast<XmlElement*>(static_cast<char*>(_block) + kHeader);
    elementCapacity = capacity;
  }
  // Gives back the part of the block no record uses (records are plain
  // words, so moving them is copying them).
  void trimElements() {
    if (elementCapacity - elementCount < 64) return;
    void* block = std::realloc(_block, kHeader + std::max<size_t>(elementCount, 1) * sizeof(XmlElement));
    if (!block) return;
    _block = block;
    elements = reinterpret_cast<XmlElement*>(static_cast<char*>(_block) + kHeader);
    elementCapacity = elementCount;
  }

  static const XmlDocument* of(const XmlElement* record) {
    const char* first = reinterpret_cast<const char*>(record - record->_index);
    return *std::launder(reinterpret_cast<const XmlDocument* const*>(first - kHeader));
  }

  quint32 nameOf(const XmlElement& record) const {
    const quint32 name = record._record.packed & kFarName;
    return name != kFarName ? name : lookUp(farNames, record._index);
  }
  quint32 textSizeOf(const XmlElement& record) const {
    const quint32 size = (record._record.packed >> 16) & kLongText;
    return size != kLongText ? size : lookUp(longTexts, record._index);
  }
  QStringView textOf(const XmlElement& record) const {
    return QStringView(text.data() + record._record.textBegin, qsizetype(textSizeOf(record)));
  }
  XmlAttributes attributesOf(const XmlElement& record) const {
    if (!(record._record.packed & kHasAttributes)) return {};
    const auto it = std::lower_bound(attributeOwners.begin(), attributeOwners.end(),
                                     std::make_pair(record._index, quint32(0)));
    Q_ASSERT(it != attributeOwners.end() && it->first == record._index);
    const quint32 end = it + 1 != attributeOwners.end() ? (it + 1)->second : quint32(attributes.size());
    return XmlAttributes(this, attributes.data() + it->second, qsizetype(end - it->second));
  }
  XmlAttribute attributeAt(const XmlAttributeRecord& a) const {
    return {names[a.name], QStringView(attributeText.data() + a.valueBegin, qsizetype(a.valueSize))};
  }

  mutable std::atomic<qsizetype> references{0};
  XmlElement* elements = nullptr;
  size_t elementCount = 0;
  size_t elementCapacity = 0;
  std::vector<QString> names;
  Utf16Store text;
  Utf16Store attributeText;
  std::vector<XmlAttributeRecord> attributes;
  IndexTable attributeOwners;  // first attribute
  IndexTable longTexts;        // text length
  IndexTable farNames;         // name index

 private:
  void* _block = nullptr;
};

}  // namespace app::detail
