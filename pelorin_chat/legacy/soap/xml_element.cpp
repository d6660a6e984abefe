#include "soap/xml_element.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <QStringDecoder>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errors/api_error.h"
#include "utils/api_date_time.h"

namespace app {

namespace detail {

// Everything a parsed document holds: elements and text in document order,
// each element's attributes consecutive.
struct XmlDocumentData : std::enable_shared_from_this<XmlDocumentData> {
  std::vector<XmlElement> elements;
  std::vector<XmlAttribute> attributes;
  QString text;
};

}  // namespace detail

namespace {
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

std::optional<QString> XmlElement::attribute(QStringView attributeName) const {
  for (const auto& a : attributes) {
    if (a.name == attributeName) return a.value;
  }
  return std::nullopt;
}

QString XmlElement::text() const {
  if (!_store || _textEnd == _textBegin) return {};
  return _store->text.mid(_textBegin, _textEnd - _textBegin);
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
    const unsigned options =
        (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype | pugi::parse_ws_pcdata;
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
    // that many means the vectors never move, so views into them stay valid.
    store->elements.reserve(countByte(data, '<'));
    store->attributes.reserve(countByte(data, '='));
    // Decoded text never has more UTF-16 units than the document has bytes.
    store->text.resize(data.size());
    XmlTreeBuilder builder(*store);
    builder.fill(root, 0);
    store->text.truncate(builder._out - store->text.constData());
    return XmlElement(store->elements.front());
  }

 private:
  static constexpr int kMaxDepth = 256;

  // How often the byte occurs, eight bytes at a time.
  static size_t countByte(const QByteArray& data, char c) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t pattern = 0x0101010101010101ULL * uchar(c);
    const char* p = data.constData();
    const char* const end = p + data.size();
    size_t n = 0;
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      const uint64_t x = word ^ pattern;  // zero bytes where c is
      const uint64_t hits = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;  // 1 in each byte where c is
      n += size_t((hits * 0x0101010101010101ULL) >> 56);
    }
    for (; p < end; ++p) n += *p == c;
    return n;
  }

  explicit XmlTreeBuilder(detail::XmlDocumentData& store) : _store(store), _out(store.text.data()) {}

  // Writes UTF-8 text as UTF-16 with the predefined entities and character
  // references expanded; any other reference is refused. An expansion is
  // never longer than the reference it replaces.
  QChar* expand(QChar* out, const char* utf8, size_t size) {
    const char* p = utf8;
    const char* const end = utf8 + size;
    while (p < end) {
      const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
      const char* stop = amp ? amp : end;
      if (stop > p) out = _utf8.appendToBuffer(out, QByteArrayView(p, stop - p));
      if (!amp) break;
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

  // Element names repeat: one shared QString per distinct name and parse,
  // found through a small table keyed by length and end characters.
  const QString& nameOf(const char* utf8) {
    const std::string_view key(utf8);
    const size_t slot = key.empty() ? 0 : (key.size() * 31 + size_t(uchar(key.front())) * 7 + uchar(key.back())) & 255;
    if (_recent[slot].first == key && _recent[slot].second) return *_recent[slot].second;
    auto it = _names.find(key);
    if (it == _names.end()) it = _names.emplace(key, QString::fromUtf8(utf8)).first;
    _recent[slot] = {it->first, &it->second};
    return it->second;
  }

  qsizetype textPosition() const { return _out - _store.text.constData(); }

  // Appends the element and its subtree in document order.
  void fill(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) throw XmlReadError("elements nested too deeply");
    const size_t index = _store.elements.size();
    if (index == _store.elements.capacity()) throw XmlReadError("more elements than start tags");
    _store.elements.emplace_back();
    {
      XmlElement& element = _store.elements.back();
      element._store = &_store;
      element.name = nameOf(node.name());
      element._textBegin = textPosition();
      const size_t firstAttribute = _store.attributes.size();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (_store.attributes.size() == _store.attributes.capacity()) throw XmlReadError("more attributes than '='");
        _store.attributes.push_back({nameOf(a.name()), decoded(a.value())});
      }
      element.attributes = XmlSpan<XmlAttribute>(_store.attributes.data() + firstAttribute,
                                                 qsizetype(_store.attributes.size() - firstAttribute));
    }
    qsizetype elementChildren = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      switch (child.type()) {
        case pugi::node_element:
          ++elementChildren;
          fill(child, depth + 1);
          break;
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
  std::unordered_map<std::string_view, QString> _names;
  std::array<std::pair<std::string_view, const QString*>, 256> _recent{};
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

bool asBool(const XmlElement& element, QStringView name) {
  const QString value = asString(element, name).toLower();
  return value == QLatin1String("true") || value == QLatin1String("1");
}

}  // namespace XmlElementParse

}  // namespace app
