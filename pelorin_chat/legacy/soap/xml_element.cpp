#include "soap/xml_element.h"

#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "errors/api_error.h"
#include "utils/api_date_time.h"

namespace app {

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
  if (children.isEmpty() && _textRuns.isEmpty()) return _leadText;
  QString out = _leadText;
  qsizetype run = 0;
  for (qsizetype i = 0; i <= children.size(); ++i) {
    while (run < _textRuns.size() && _textRuns[run].beforeChild == i) out += _textRuns[run++].text;
    if (i < children.size()) out += children[i].text();
  }
  return out;
}

// Builds the tree from pugixml's document. pugixml never reads a DTD or
// expands an entity of its own; a document type declaration is reported as a
// node and refused here, and a reference that is left unexpanded (anything
// but the five predefined entities and character references) is refused too.
class XmlTreeBuilder {
 public:
  static XmlElement parse(const QByteArray& data) {
    pugi::xml_document document;
    // References are expanded by text() below, which refuses every unknown one.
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
    XmlTreeBuilder builder;
    return builder.build(root, 0);
  }

 private:
  static constexpr int kMaxDepth = 256;

  static void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  // Text with the predefined entities and character references expanded;
  // any other reference is refused.
  static QString text(const char* utf8) {
    const char* amp = std::strchr(utf8, '&');
    if (!amp) return QString::fromUtf8(utf8);
    std::string out(utf8, amp);
    for (const char* p = amp; *p;) {
      if (*p != '&') {
        const char* next = std::strchr(p, '&');
        const size_t n = next ? size_t(next - p) : std::strlen(p);
        out.append(p, n);
        p += n;
        continue;
      }
      const char* end = std::strchr(p, ';');
      if (!end || end - p > 12) throw XmlReadError("malformed entity reference");
      const std::string_view ref(p + 1, size_t(end - p - 1));
      if (ref == "amp") out += '&';
      else if (ref == "lt") out += '<';
      else if (ref == "gt") out += '>';
      else if (ref == "quot") out += '"';
      else if (ref == "apos") out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') out += charReference(ref.substr(1));
      else throw XmlReadError("entity references other than the predefined ones are refused");
      p = end + 1;
    }
    return QString::fromStdString(out);
  }

  static std::string charReference(std::string_view digits) {
    const bool hex = digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) throw XmlReadError("malformed character reference");
    uint32_t cp = 0;
    for (char c : digits) {
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) throw XmlReadError("malformed character reference");
      cp = cp * (hex ? 16 : 10) + uint32_t(v);
      if (cp > 0x10FFFF) throw XmlReadError("character reference out of range");
    }
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp < 0xD800) ||
                         (cp >= 0xE000 && cp != 0xFFFE && cp != 0xFFFF);
    if (!allowed) throw XmlReadError("character reference to a character XML does not allow");
    std::string out;
    appendUtf8(out, cp);
    return out;
  }

  // Element names repeat: one shared QString per distinct name and parse.
  const QString& nameOf(const char* utf8) {
    auto it = _names.find(std::string_view(utf8));
    if (it == _names.end()) it = _names.emplace(std::string_view(utf8), QString::fromUtf8(utf8)).first;
    return it->second;
  }

  void addText(XmlElement& el, QString text) {
    if (el.children.isEmpty()) el._leadText += text;
    else el._textRuns.append({el.children.size(), std::move(text)});
  }

  XmlElement build(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) throw XmlReadError("elements nested too deeply");
    XmlElement el;
    el.name = nameOf(node.name());
    for (const pugi::xml_attribute& a : node.attributes()) el.attributes.append({nameOf(a.name()), text(a.value())});
    qsizetype elements = 0;
    for (const pugi::xml_node& child : node.children()) elements += child.type() == pugi::node_element;
    if (elements > 0) el.children.reserve(elements);
    for (const pugi::xml_node& child : node.children()) {
      switch (child.type()) {
        case pugi::node_element:
          el.children.append(build(child, depth + 1));
          break;
        case pugi::node_pcdata:
          addText(el, text(child.value()));
          break;
        case pugi::node_cdata:
          addText(el, QString::fromUtf8(child.value()));
          break;
        default:
          break;
      }
    }
    return el;
  }

  std::unordered_map<std::string_view, QString> _names;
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
