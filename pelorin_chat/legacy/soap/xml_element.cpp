#include "soap/xml_element.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <QStringDecoder>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/api_error.h"
#include "utils/api_date_time.h"

namespace app {

namespace detail {

// The elements of a document, in storage sized once. An element of the store
// holds nothing to release but its name (its _keep is always empty), so when
// every name is one the process keeps, the store is freed without running the
// elements' destructors: they would have nothing to do.
class XmlElementStore {
 public:
  XmlElementStore() = default;
  XmlElementStore(const XmlElementStore&) = delete;
  XmlElementStore& operator=(const XmlElementStore&) = delete;
  ~XmlElementStore() {
    if (_destroy) {
      for (size_t i = 0; i < _size; ++i) _items[i].~XmlElement();
    }
    ::operator delete(_items);
  }

  void reserve(size_t capacity) {
    Q_ASSERT(!_items);
    _items = static_cast<XmlElement*>(::operator new(capacity * sizeof(XmlElement)));
    _capacity = capacity;
  }
  // Called before an element gets a name that must be released.
  void destroyElements() { _destroy = true; }
  size_t size() const { return _size; }
  size_t capacity() const { return _capacity; }
  XmlElement& emplace_back() {
    Q_ASSERT(_size < _capacity);
    return *new (_items + _size++) XmlElement();
  }
  XmlElement& operator[](size_t i) { return _items[i]; }
  const XmlElement& front() const { return _items[0]; }

 private:
  XmlElement* _items = nullptr;
  size_t _size = 0;
  size_t _capacity = 0;
  bool _destroy = false;
};

// Everything a parsed document holds: elements and text in document order,
// each element's attributes consecutive.
struct XmlDocumentData : std::enable_shared_from_this<XmlDocumentData> {
  XmlElementStore elements;
  std::vector<XmlAttribute> attributes;
  QString text;
};

}  // namespace detail

namespace {

// Element and attribute names, kept for the life of the process. Replies use
// a small vocabulary, and a name whose text is never freed is copied into
// every element (and out of it) without reference counting. Past the cap the
// names are ordinary strings of their document.
class NameTable {
 public:
  // The name, and whether it is one the process keeps.
  static std::pair<QString, bool> intern(std::string_view utf8) {
    // Never destroyed: elements may outlive static destruction.
    static NameTable* const table = new NameTable;
    return table->find(utf8);
  }

 private:
  static constexpr size_t kMaxNames = 4096;
  static constexpr size_t kMaxUnits = 256 * 1024;

  std::pair<QString, bool> find(std::string_view utf8) {
    const std::lock_guard lock(_mutex);
    auto it = _names.find(utf8);
    if (it == _names.end()) {
      QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
      if (_names.size() >= kMaxNames || _units + size_t(text.size()) > kMaxUnits) return {std::move(text), false};
      _units += size_t(text.size());
      // Map nodes never move, so the kept text stays where it is.
      it = _names.emplace(std::string(utf8), std::move(text)).first;
    }
    return {QString::fromRawData(it->second.constData(), it->second.size()), true};
  }

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::mutex _mutex;
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> _names;
  size_t _units = 0;
};

std::shared_ptr<const detail::XmlDocumentData> keepAlive(const std::shared_ptr<const detail::XmlDocumentData>& keep,
                                                         const detail::XmlDocumentData* store) {
  if (keep) return keep;
  return store ? store->shared_from_this() : nullptr;
}
}  // namespace

XmlElement::XmlElement(const XmlElement& other)
    : name(other.name),
      attributes(other.attributes),
      children(other.children),
      _store(other._store),
      _keep(keepAlive(other._keep, other._store)),
      _textBegin(other._textBegin),
      _textEnd(other._textEnd),
      _subtreeSize(other._subtreeSize) {}

XmlElement::XmlElement(XmlElement&& other) noexcept
    : name(std::move(other.name)),
      attributes(other.attributes),
      children(other.children),
      _store(other._store),
      _keep(other._keep ? std::move(other._keep) : keepAlive(nullptr, other._store)),
      _textBegin(other._textBegin),
      _textEnd(other._textEnd),
      _subtreeSize(other._subtreeSize) {}

XmlElement& XmlElement::operator=(const XmlElement& other) {
  if (this != &other) *this = XmlElement(other);
  return *this;
}

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this == &other) return *this;
  name = std::move(other.name);
  attributes = other.attributes;
  children = other.children;
  _keep = other._keep ? std::move(other._keep) : keepAlive(nullptr, other._store);
  _store = other._store;
  _textBegin = other._textBegin;
  _textEnd = other._textEnd;
  _subtreeSize = other._subtreeSize;
  return *this;
}

XmlElement::~XmlElement() = default;

const XmlElement& XmlChildren::at(qsizetype i) const {
  Q_ASSERT(i >= 0 && i < _count);
  auto it = begin();
  while (i-- > 0) ++it;
  return *it;
}

const XmlElement* XmlElement::child(QStringView childName) const {
  for (const auto& c : children) {
    if (c.name == childName) return &c;
  }
  return nullptr;
}

QStringView XmlElement::textView() const {
  if (!_store) return {};
  return QStringView(_store->text).mid(_textBegin, _textEnd - _textBegin);
}

std::optional<QString> XmlElement::attribute(QStringView attributeName) const {
  for (const auto& a : attributes) {
    if (a.name == attributeName) return a.value;
  }
  return std::nullopt;
}

QString XmlElement::text() const {
  if (!_store || _textEnd == _textBegin) return {};
  return QString(_store->text.constData() + _textBegin, _textEnd - _textBegin);
}

// Builds the flat tree from pugixml's document. pugixml never reads a DTD or
// expands an entity of its own; a document type declaration is reported as a
// node and refused here, and a reference that is left unexpanded (anything
// but the five predefined entities and character references) is refused too.
class XmlTreeBuilder {
 public:
  static XmlElement parse(const QByteArray& data) {
    pugi::xml_document document;
    // References are expanded by expand() below, which refuses every unknown one.
    const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype |
                             pugi::parse_ws_pcdata | pugi::parse_embed_pcdata;
    const pugi::xml_parse_result parsed = document.load_buffer(data.constData(), size_t(data.size()), options);
    if (!parsed) {
      throw XmlReadError(std::string("malformed XML at offset ") + std::to_string(parsed.offset) + ": " +
                         parsed.description());
    }
    pugi::xml_node root;
    for (const pugi::xml_node node : document.children()) {
      if (node.type() == pugi::node_doctype) throw XmlReadError("document type declarations are refused");
      if (node.type() == pugi::node_element) {
        if (root) throw XmlReadError("more than one root element");
        root = node;
      }
    }
    if (!root) throw XmlReadError("the document has no root element");

    auto store = std::make_shared<detail::XmlDocumentData>();
    // Every element starts with '<' and every attribute has '=': reserving
    // that many means the storage never moves, so views into it stay valid.
    const auto [tags, equalSigns] = countBytes(data, '<', '=');
    store->elements.reserve(tags);
    store->attributes.reserve(equalSigns);
    // Decoded text never has more UTF-16 units than the document has bytes.
    store->text = QString(data.size(), Qt::Uninitialized);
    XmlTreeBuilder builder(*store);
    builder.fill(root, 0, builder.nameIndex(root.name(), -1));
    store->text.truncate(builder._out - store->text.constData());
    return XmlElement(store->elements.front());
  }

 private:
  static constexpr int kMaxDepth = 256;

  // How often each of two bytes occurs, in one pass: sixteen bytes at a time
  // where SSE2 is there, else eight.
  static std::pair<size_t, size_t> countBytes(const QByteArray& data, char a, char b) {
    const char* p = data.constData();
    const char* const end = p + data.size();
    size_t na = 0;
    size_t nb = 0;
#if defined(__SSE2__)
    const __m128i pa = _mm_set1_epi8(a);
    const __m128i pb = _mm_set1_epi8(b);
    const __m128i zero = _mm_setzero_si128();
    // Per-byte counters (a match is -1, subtracted), summed before they can
    // pass 255.
    const auto total = [zero](__m128i counts) {
      const __m128i sums = _mm_sad_epu8(counts, zero);
      return size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    };
    while (end - p >= 16) {
      __m128i countA = zero;
      __m128i countB = zero;
      for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        countA = _mm_sub_epi8(countA, _mm_cmpeq_epi8(chunk, pa));
        countB = _mm_sub_epi8(countB, _mm_cmpeq_epi8(chunk, pb));
      }
      na += total(countA);
      nb += total(countB);
    }
#else
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const auto hitsOf = [](uint64_t word, char c) {
      const uint64_t x = word ^ (0x0101010101010101ULL * uchar(c));  // zero bytes where c is
      const uint64_t hits = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;  // 1 in each byte where c is
      return size_t((hits * 0x0101010101010101ULL) >> 56);
    };
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      na += hitsOf(word, a);
      nb += hitsOf(word, b);
    }
#endif
    for (; p < end; ++p) {
      na += *p == a;
      nb += *p == b;
    }
    return {na, nb};
  }

  explicit XmlTreeBuilder(detail::XmlDocumentData& store) : _store(store), _out(store.text.data()) {}

  // Writes UTF-8 text as UTF-16 with the predefined entities and character
  // references expanded; any other reference is refused. An expansion is
  // never longer than the reference it replaces.
  QChar* expand(QChar* out, const char* utf8, size_t size) {
    const char* p = utf8;
    const char* const end = utf8 + size;
    while (p < end) {
      // ASCII is copied as it stands; a run with other bytes goes to the
      // decoder whole, up to the next reference. A run starts right after an
      // ASCII byte, which ends every sequence, so the decoder gives the same
      // characters as it would for the whole text.
      while (p < end && uchar(*p) < 0x80 && *p != '&') *out++ = QChar(uchar(*p++));
      if (p == end) break;
      if (*p != '&') {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        const char* stop = amp ? amp : end;
        out = _utf8.appendToBuffer(out, QByteArrayView(p, stop - p));
        p = stop;
        continue;
      }
      const char* amp = p;
      const char* semi = static_cast<const char*>(std::memchr(amp, ';', size_t(end - amp)));
      if (!semi || semi - amp > 12) throw XmlReadError("malformed entity reference");
      const std::string_view ref(amp + 1, size_t(semi - amp - 1));
      if (ref == "amp") *out++ = u'&';
      else if (ref == "lt") *out++ = u'<';
      else if (ref == "gt") *out++ = u'>';
      else if (ref == "quot") *out++ = u'"';
      else if (ref == "apos") *out++ = u'\'';
      else if (ref.size() > 1 && ref[0] == '#') out = appendCodePoint(out, charReference(ref.substr(1)));
      else throw XmlReadError("entity references other than the predefined ones are refused");
      p = semi + 1;
    }
    return out;
  }

  QString decoded(const char* utf8) {
    const size_t size = std::strlen(utf8);
    QString out(qsizetype(size), Qt::Uninitialized);
    out.truncate(expand(out.data(), utf8, size) - out.constData());
    return out;
  }

  static QChar* appendCodePoint(QChar* out, char32_t cp) {
    if (QChar::requiresSurrogates(cp)) {
      *out++ = QChar(QChar::highSurrogate(cp));
      *out++ = QChar(QChar::lowSurrogate(cp));
    } else {
      *out++ = QChar(char16_t(cp));
    }
    return out;
  }

  static char32_t charReference(std::string_view digits) {
    const bool hex = digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) throw XmlReadError("malformed character reference");
    char32_t cp = 0;
    for (char c : digits) {
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) throw XmlReadError("malformed character reference");
      cp = cp * (hex ? 16 : 10) + char32_t(v);
      if (cp > 0x10FFFF) throw XmlReadError("character reference out of range");
    }
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp < 0xD800) ||
                         (cp >= 0xE000 && cp != 0xFFFE && cp != 0xFFFF);
    if (!allowed) throw XmlReadError("character reference to a character XML does not allow");
    return cp;
  }

  // The distinct names of the document, each looked up once in NameTable.
  // Names repeat, and so do their sequences (every record of a list has the
  // same elements), so the k-th child's name is first compared with the k-th
  // child's name of the last element of the parent's name.
  struct Name {
    QString text;
    std::string_view utf8;  // into the document being read
    std::vector<int> lastChildren;
  };

  // Whether the NUL-terminated utf8 is exactly known: the comparison stops at
  // the first difference, so it never reads past the end of either.
  static bool sameName(std::string_view known, const char* utf8) {
    for (const char c : known) {
      if (*utf8++ != c) return false;
    }
    return *utf8 == '\0';
  }

  int nameIndex(const char* utf8, int guess) {
    if (guess >= 0 && sameName(_nameList[size_t(guess)].utf8, utf8)) return guess;
    const std::string_view key(utf8);
    const auto it = _names.find(key);
    if (it != _names.end()) return it->second;
    const int index = int(_nameList.size());
    auto [text, kept] = NameTable::intern(key);
    if (!kept) _store.elements.destroyElements();
    _nameList.push_back({std::move(text), key});
    _names.emplace(key, index);
    return index;
  }

  qsizetype textPosition() const { return _out - _store.text.constData(); }

  // Appends the element and its subtree in document order; nameId is the
  // index of its name.
  void fill(const pugi::xml_node& node, int depth, int nameId) {
    if (depth > kMaxDepth) throw XmlReadError("elements nested too deeply");
    const size_t index = _store.elements.size();
    if (index == _store.elements.capacity()) throw XmlReadError("more elements than start tags");
    {
      XmlElement& element = _store.elements.emplace_back();
      element._store = &_store;
      element.name = _nameList[size_t(nameId)].text;
      element._textBegin = textPosition();
      const size_t firstAttribute = _store.attributes.size();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (_store.attributes.size() == _store.attributes.capacity()) throw XmlReadError("more attributes than '='");
        _store.attributes.push_back({_nameList[size_t(nameIndex(a.name(), -1))].text, decoded(a.value())});
      }
      element.attributes = XmlSpan<XmlAttribute>(_store.attributes.data() + firstAttribute,
                                                 qsizetype(_store.attributes.size() - firstAttribute));
    }
    // Text that comes before any child is kept in the element itself
    // (parse_embed_pcdata), so it is the first of its text.
    if (const char* value = node.value(); *value) _out = expand(_out, value, std::strlen(value));
    qsizetype elementChildren = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      switch (child.type()) {
        case pugi::node_element: {
          const size_t k = size_t(elementChildren++);
          const std::vector<int>& last = _nameList[size_t(nameId)].lastChildren;
          const int id = nameIndex(child.name(), k < last.size() ? last[k] : -1);
          // Looked up again: nameIndex may have grown the list.
          std::vector<int>& seen = _nameList[size_t(nameId)].lastChildren;
          if (k < seen.size()) seen[k] = id;
          else seen.push_back(id);
          fill(child, depth + 1, id);
          break;
        }
        case pugi::node_pcdata: {
          const char* value = child.value();
          _out = expand(_out, value, std::strlen(value));
          break;
        }
        case pugi::node_cdata: {
          const char* value = child.value();
          _out = _utf8.appendToBuffer(_out, QByteArrayView(value, qsizetype(std::strlen(value))));
          break;
        }
        default:
          break;
      }
    }
    XmlElement& element = _store.elements[index];
    element._textEnd = textPosition();
    element._subtreeSize = qsizetype(_store.elements.size() - index);
    const XmlElement* first = &element + 1;
    element.children = XmlChildren(first, first + (element._subtreeSize - 1), elementChildren);
  }

  detail::XmlDocumentData& _store;
  QChar* _out;
  QStringDecoder _utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
  std::vector<Name> _nameList;
  std::unordered_map<std::string_view, int> _names;
};

XmlElement parseXmlDocument(const QByteArray& data) {
  return XmlTreeBuilder::parse(data);
}

qint64 parseDecimalInt(QStringView text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok, 10);
  if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
    throw FormatError(QStringLiteral("Invalid number: ") + text.toString());
  }
  return value;
}

int parseResultCode(QStringView text) {
  const qint64 value = parseDecimalInt(text);
  if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
    throw FormatError(QStringLiteral("Result code out of range: ") + text.toString());
  }
  return int(value);
}

std::optional<QString> getOptionalElementText(const XmlElement& element, QStringView name) {
  if (const auto* c = element.child(name)) return c->text();
  return std::nullopt;
}

std::optional<ApiDateTime> getOptionalElementDateTime(const XmlElement& element, QStringView name) {
  auto text = getOptionalElementText(element, name);
  if (!text) return std::nullopt;
  return parseApiDateTime(*text);
}

namespace XmlElementParse {

QString asString(const XmlElement& element, QStringView name) {
  const auto* c = element.child(name);
  if (!c) throw StateError(QStringLiteral("Missing element: ") + name.toString());
  return c->text();
}

qint64 asInt(const XmlElement& element, QStringView name) {
  return parseDecimalInt(asString(element, name));
}

int asResultCode(const XmlElement& element, QStringView name) {
  return parseResultCode(asString(element, name));
}

bool asBool(const XmlElement& element, QStringView name) {
  const QString value = asString(element, name).toLower();
  return value == QLatin1String("true") || value == QLatin1String("1");
}

}  // namespace XmlElementParse

}  // namespace app
