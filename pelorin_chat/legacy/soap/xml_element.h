#pragma once
// A parsed XML element tree and the safe reader that builds it. The reader
// refuses document type declarations (and so every entity declaration and
// external entity); only the predefined entities and character references
// are understood.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <iterator>
#include <memory>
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

// An attribute as written: both views are into the parsed document and valid
// while an element of it is.
struct XmlAttribute {
  QStringView name;  // qualified name as written
  QStringView value;
};

class XmlElement;
namespace detail {
class XmlDocument;
struct XmlAttributeRecord;

// The postfix increment and the comparison of a forward iterator, from its
// prefix increment and its position.
template <typename Iterator>
class ForwardIteration {
 public:
  Iterator operator++(int) {
    Iterator& self = static_cast<Iterator&>(*this);
    Iterator before = self;
    ++self;
    return before;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.position() == b.position(); }
};
}  // namespace detail

// An element's attributes in document order.
class XmlAttributes {
 public:
  class const_iterator : public detail::ForwardIteration<const_iterator> {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = XmlAttribute;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = XmlAttribute;

    const_iterator() = default;
    const_iterator(const detail::XmlDocument* document, const detail::XmlAttributeRecord* at)
        : _document(document), _at(at) {}
    XmlAttribute operator*() const;
    const_iterator& operator++();
    const auto* position() const { return _at; }

   private:
    const detail::XmlDocument* _document = nullptr;
    const detail::XmlAttributeRecord* _at = nullptr;
  };
  using iterator = const_iterator;
  using value_type = XmlAttribute;

  XmlAttributes() = default;
  XmlAttributes(const detail::XmlDocument* document, const detail::XmlAttributeRecord* first, qsizetype count)
      : _document(document), _first(first), _count(count) {}

  const_iterator begin() const { return {_document, _first}; }
  const_iterator end() const;
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  qsizetype size() const { return _count; }
  qsizetype count() const { return _count; }
  bool isEmpty() const { return _count == 0; }
  bool empty() const { return isEmpty(); }
  XmlAttribute at(qsizetype i) const;
  XmlAttribute operator[](qsizetype i) const { return at(i); }
  XmlAttribute first() const { return at(0); }
  XmlAttribute front() const { return at(0); }

 private:
  const detail::XmlDocument* _document = nullptr;
  const detail::XmlAttributeRecord* _first = nullptr;
  qsizetype _count = 0;
};

// The child elements of an element: a forward range in document order.
class XmlChildren {
 public:
  class const_iterator : public detail::ForwardIteration<const_iterator> {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = XmlElement;
    using difference_type = std::ptrdiff_t;
    using pointer = const XmlElement*;
    using reference = const XmlElement&;

    const_iterator() = default;
    explicit const_iterator(const XmlElement* at) : _at(at) {}
    reference operator*() const { return *_at; }
    pointer operator->() const { return _at; }
    const_iterator& operator++();
    const auto* position() const { return _at; }

   private:
    const XmlElement* _at = nullptr;
  };
  using iterator = const_iterator;
  using value_type = XmlElement;

  XmlChildren() = default;
  XmlChildren(const XmlElement* first, const XmlElement* end) : _first(first), _end(end) {}

  const_iterator begin() const { return const_iterator(_first); }
  const_iterator end() const { return const_iterator(_end); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  // Counts them: linear in the number of children.
  qsizetype size() const;
  qsizetype count() const { return size(); }
  bool isEmpty() const { return _first == _end; }
  bool empty() const { return isEmpty(); }
  // Walks from the first child: linear in i.
  const XmlElement& at(qsizetype i) const;
  const XmlElement& operator[](qsizetype i) const { return at(i); }
  const XmlElement& first() const { return *_first; }
  const XmlElement& front() const { return *_first; }

 private:
  const XmlElement* _first = nullptr;
  const XmlElement* _end = nullptr;  // just past the last child's subtree
};

// One element of a parsed document. A document keeps its elements in one
// array in document order, 16 bytes each; names, text and attributes are in
// the document's own stores. An element reached through the tree (children,
// child()) is a record of that array, valid while the document is. An
// element copied out of it (and the root that parseXmlDocument gives) stands
// for its record and keeps the whole document alive.
class XmlElement {
 public:
  XmlElement() = default;
  XmlElement(const XmlElement& other);
  XmlElement(XmlElement&& other) noexcept;
  XmlElement& operator=(const XmlElement& other);
  XmlElement& operator=(XmlElement&& other) noexcept;
  ~XmlElement();

  // Qualified name as written, prefix included ("soap:Body").
  const QString& name() const;
  XmlAttributes attributes() const;
  XmlChildren children() const;

  // The first direct child with that qualified name, or null.
  const XmlElement* child(QStringView childName) const;
  // The whole text content: all text of this element and its descendants in
  // document order.
  QString text() const;
  // The same text as a view into the parsed document: no copy, valid while
  // the document is.
  QStringView textView() const;
  std::optional<QString> attribute(QStringView attributeName) const;

 private:
  friend class XmlChildren;
  friend class XmlTreeReader;
  friend class detail::XmlDocument;

  // The record this element is or stands for; null for an empty element.
  const XmlElement* record() const;
  const detail::XmlDocument* document() const;
  void release();

  // A record: its position in the array. A copy: the position it stands for.
  quint32 _index = 0;
  // A record: this element and its descendants (at least 1), so the next
  // sibling is this many records on. A copy: 0.
  quint32 _subtreeSize = 0;
  union {
    // A record: where its text starts in the document's text, and its name,
    // text length and whether it has attributes, packed (see xml_element.cpp).
    struct {
      quint32 textBegin;
      quint32 packed;
    } _record;
    // A copy: the document it keeps alive (one reference), or null.
    const detail::XmlDocument* _document = nullptr;
  };
};

inline XmlChildren::const_iterator& XmlChildren::const_iterator::operator++() {
  _at += _at->_subtreeSize;
  return *this;
}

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
// asString read as a result code (parseResultCode).
int asResultCode(const XmlElement& element, QStringView name);
// asString lower-cased equals "true" or "1".
bool asBool(const XmlElement& element, QStringView name);
}  // namespace XmlElementParse

// A decimal integer with an optional sign, else FormatError.
qint64 parseDecimalInt(QStringView text);
// A reply's result code: a decimal integer within 32 bits, else FormatError
// (a wider value cut to 32 bits could read as success).
int parseResultCode(QStringView text);

}  // namespace app
