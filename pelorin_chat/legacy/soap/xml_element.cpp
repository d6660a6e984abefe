#include "soap/xml_element.h"

#include <QXmlStreamReader>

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
  if (children.isEmpty()) {
    if (_textRuns.size() == 1) return _textRuns.front().text;
    QString out;
    for (const auto& run : _textRuns) out += run.text;
    return out;
  }
  QString out;
  qsizetype run = 0;
  for (qsizetype i = 0; i <= children.size(); ++i) {
    while (run < _textRuns.size() && _textRuns[run].beforeChild == i) out += _textRuns[run++].text;
    if (i < children.size()) out += children[i].text();
  }
  return out;
}

class XmlTreeBuilder {
 public:
  static XmlElement parse(const QByteArray& data) {
    QXmlStreamReader reader(data);
    // Pending elements: the innermost is last; closed ones move into their parent.
    QList<XmlElement> stack;
    std::optional<XmlElement> root;
    while (!reader.atEnd()) {
      switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
          throw XmlReadError("document type declarations are refused");
        case QXmlStreamReader::EntityReference:
          throw XmlReadError("entity references are refused");
        case QXmlStreamReader::StartElement: {
          XmlElement el;
          el.name = reader.qualifiedName().toString();
          const auto attrs = reader.attributes();
          el.attributes.reserve(attrs.size());
          for (const auto& a : attrs) el.attributes.append({a.qualifiedName().toString(), a.value().toString()});
          stack.append(std::move(el));
          break;
        }
        case QXmlStreamReader::EndElement: {
          XmlElement done = std::move(stack.last());
          stack.removeLast();
          if (stack.isEmpty()) root = std::move(done);
          else stack.last().children.append(std::move(done));
          break;
        }
        case QXmlStreamReader::Characters:
          if (!stack.isEmpty()) {
            auto& top = stack.last();
            top._textRuns.append({top.children.size(), reader.text().toString()});
          }
          break;
        default:
          break;
      }
    }
    if (reader.hasError()) {
      throw XmlReadError(QStringLiteral("malformed XML at line %1: %2")
                             .arg(reader.lineNumber())
                             .arg(reader.errorString())
                             .toStdString());
    }
    if (!root) throw XmlReadError("the document has no root element");
    return std::move(*root);
  }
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
