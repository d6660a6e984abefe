#pragma once
// A parsed XML element tree and the safe reader that builds it. The reader
// refuses document type declarations (and so every entity declaration and
// external entity); only the predefined entities and character references
// are understood.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>

namespace app {

class ApiDateTime;

// A reply that cannot be read as XML, or lacks an element it must have. It is
// not an ApiError: such failures are never repeated.
class XmlReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct XmlAttribute {
  QString name;  // qualified name as written
  QString value;
};

class XmlElement {
 public:
  QString name;  // qualified name as written, prefix included ("soap:Body")
  QList<XmlAttribute> attributes;
  QList<XmlElement> children;

  // The first direct child with that qualified name, or null.
  const XmlElement* child(QStringView childName) const;
  // The whole text content: all text of this element and its descendants in
  // document order.
  QString text() const;
  std::optional<QString> attribute(QStringView attributeName) const;

 private:
  friend class XmlTreeBuilder;
  struct TextRun {
    qsizetype beforeChild;  // index of the child the text stands before
    QString text;
  };
  QString _leadText;         // text before the first child (all text of a leaf)
  QList<TextRun> _textRuns;  // text after children, in mixed content only
};

// Parses a whole document and gives its root element. Fails with
// XmlReadError for malformed XML, a DTD or an undeclared entity.
XmlElement parseXmlDocument(const QByteArray& data);

// Field readers for reply records; "child" is the first direct child element
// of that name.
std::optional<QString> getOptionalElementText(const XmlElement& element, QStringView name);
// The date child read as a server date-time and converted to local time.
std::optional<ApiDateTime> getOptionalElementDateTime(const XmlElement& element, QStringView name);

namespace XmlElementParse {
// The child's text; an absent child fails with StateError "Missing element: <name>".
QString asString(const XmlElement& element, QStringView name);
// asString read as a decimal integer; other text fails with FormatError.
qint64 asInt(const XmlElement& element, QStringView name);
// asString lower-cased equals "true" or "1".
bool asBool(const XmlElement& element, QStringView name);
}  // namespace XmlElementParse

// A decimal integer with an optional sign, else FormatError.
qint64 parseDecimalInt(QStringView text);

}  // namespace app
