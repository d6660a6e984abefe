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

struct XmlAttribute {
  QString name;  // qualified name as written
  QString value;
};

class XmlElement;
namespace detail {
struct XmlDocumentData;
}

// A read-only view of consecutive items that the parsed document owns (an
// element's attributes). Valid while the element it came from is.
template <typename T>
class XmlSpan {
 public:
  using value_type = T;
  using const_iterator = const T*;
  using iterator = const T*;

  XmlSpan() = default;
  XmlSpan(const T* first, qsizetype count) : _begin(first), _end(first + count) {}

  const T* begin() const { return _begin; }
  const T* end() const { return _end; }
  const T* cbegin() const { return _begin; }
  const T* cend() const { return _end; }
  qsizetype size() const { return _end - _begin; }
  qsizetype count() const { return size(); }
  bool isEmpty() const { return _begin == _end; }
  bool empty() const { return isEmpty(); }
  const T& operator[](qsizetype i) const { return _begin[i]; }
  const T& at(qsizetype i) const { return _begin[i]; }
  const T& first() const { return *_begin; }
  const T& last() const { return _end[-1]; }
  const T& front() const { return first(); }
  const T& back() const { return last(); }

 private:
  const T* _begin = nullptr;
  const T* _end = nullptr;
};

// The child elements of an element: a forward range in document order.
class XmlChildren {
 public:
  class const_iterator {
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
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return _at == other._at; }
    bool operator!=(const const_iterator& other) const { return _at != other._at; }

   private:
    const XmlElement* _at = nullptr;
  };
  using iterator = const_iterator;
  using value_type = XmlElement;

  XmlChildren() = default;
  XmlChildren(const XmlElement* first, const XmlElement* end, qsizetype count)
      : _first(first), _end(end), _count(count) {}

  const_iterator begin() const { return const_iterator(_first); }
  const_iterator end() const { return const_iterator(_end); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  qsizetype size() const { return _count; }
  qsizetype count() const { return _count; }
  bool isEmpty() const { return _count == 0; }
  bool empty() const { return isEmpty(); }
  // Walks from the first child: linear in i.
  const XmlElement& at(qsizetype i) const;
  const XmlElement& operator[](qsizetype i) const { return at(i); }
  const XmlElement& first() const { return *_first; }
  const XmlElement& front() const { return *_first; }

 private:
  const XmlElement* _first = nullptr;
  const XmlElement* _end = nullptr;  // just past the last child's subtree
  qsizetype _count = 0;
};

// One element of a parsed document. The document's elements, attributes and
// text live in one shared store; an element copied out of the tree (or the
// root that parseXmlDocument gives) keeps that store alive, and its children
// and attributes are views into it.
class XmlElement {
 public:
  QString name;  // qualified name as written, prefix included ("soap:Body")
  XmlSpan<XmlAttribute> attributes;
  XmlChildren children;

  XmlElement() = default;
  XmlElement(const XmlElement& other);
  XmlElement(XmlElement&& other) noexcept;
  XmlElement& operator=(const XmlElement& other);
  XmlElement& operator=(XmlElement&& other) noexcept;
  ~XmlElement();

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
  friend class XmlTreeBuilder;
  friend class XmlChildren;
  const detail::XmlDocumentData* _store = nullptr;
  // Set on elements outside the store (the root given out, copies): keeps it alive.
  std::shared_ptr<const detail::XmlDocumentData> _keep;
  // The element's text is _store->text[_textBegin, _textEnd): text is kept in
  // document order, so a subtree's text is one range.
  qsizetype _textBegin = 0;
  qsizetype _textEnd = 0;
  // This element and its descendants: elements are stored in document order,
  // so the next sibling is this many elements on.
  qsizetype _subtreeSize = 1;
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
