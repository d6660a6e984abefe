/*
 * Walks a parsed XML tree held as one flat array of records and turns its text into typed fields.
 * An XmlElement is either a record in that array, marked by a non-zero _subtreeSize, or a counted
 * handle to one; record() and document() hide the difference from the accessors. The field readers
 * at the end build on child() and text().
 */
#include "soap/xml_element.h"

#include <cstring>
#include <limits>
#include <optional>

#include "errors/api_error.h"
#include "soap/xml_document.h"
#include "utils/api_date_time.h"

namespace app {

namespace {

// Lives for the whole program, so name() can return a reference even for an empty element.
const QString& emptyName() {
  static const QString empty;
  return empty;
}

bool sameText(QStringView a, QStringView b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0;
}


}  // namespace

XmlAttribute XmlAttributes::const_iterator::operator*() const {
  return _document->attributeAt(*_at);
}

XmlAttributes::const_iterator& XmlAttributes::const_iterator::operator++() {
  ++_at;
  return *this;
}

XmlAttributes::const_iterator XmlAttributes::end() const {
  return {_document, _first + _count};
}

XmlAttribute XmlAttributes::at(qsizetype i) const {
  Q_ASSERT(i >= 0 && i < _count);
  return _document->attributeAt(_first[i]);
}

// For children a (holding b) and c the subtree sizes are 2 and 1, so two steps reach the end and b
// is not counted.
qsizetype XmlChildren::size() const {
  qsizetype count = 0;
  for (const XmlElement* at = _first; at != _end; at += at->_subtreeSize) ++count;
  return count;
}

const XmlElement& XmlChildren::at(qsizetype i) const {
  Q_ASSERT(i >= 0);
  auto it = begin();
  while (i-- > 0) ++it;
  Q_ASSERT(it != end());
  return *it;
}

// A handle stores an index, not a record pointer, so it stays right when trimElements() moves the
// block.
const XmlElement* XmlElement::record() const {
  if (_subtreeSize) return this;
  return _document ? _document->elements + _index : nullptr;
}

const detail::XmlDocument* XmlElement::document() const {
  return _subtreeSize ? detail::XmlDocument::of(this) : _document;
}

// The result is a handle even when the source is a record. Relaxed order is enough because the
// source already keeps the document alive.
XmlElement::XmlElement(const XmlElement& other) {
  if (const XmlElement* r = other.record()) {
    _index = r->_index;
    _document = other.document();
    _document->references.fetch_add(1, std::memory_order_relaxed);
  }
}

// A handle gives up its reference and becomes empty. A record must stay intact in its array, so
// moving from it adds a reference instead.
XmlElement::XmlElement(XmlElement&& other) noexcept {
  if (!other._subtreeSize) {
    _index = other._index;
    _document = std::exchange(other._document, nullptr);
  } else {
    _index = other._index;
    _document = other.document();
    _document->references.fetch_add(1, std::memory_order_relaxed);
  }
}

// The temporary takes its reference before the old one is dropped, so e = *e.child(name) works
// even if e alone keeps the document alive.
XmlElement& XmlElement::operator=(const XmlElement& other) {
  if (this != &other) *this = XmlElement(other);
  return *this;
}

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this == &other) return *this;
  // Only copies are ever assigned to: records are reached as const.
  Q_ASSERT(!_subtreeSize);
  XmlElement taken(std::move(other));
  release();
  _index = taken._index;
  _document = std::exchange(taken._document, nullptr);
  return *this;
}

XmlElement::~XmlElement() {
  release();
}

// A record must return first: its union holds text position and packed word, not a document
// pointer.
void XmlElement::release() {
  if (_subtreeSize || !_document) return;
  if (_document->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete _document;
  _document = nullptr;
}

const QString& XmlElement::name() const {
  const XmlElement* r = record();
  if (!r) return emptyName();
  const detail::XmlDocument* d = document();
  return d->names[d->nameOf(*r)];
}

XmlAttributes XmlElement::attributes() const {
  const XmlElement* r = record();
  return r ? document()->attributesOf(*r) : XmlAttributes();
}

// A record at index 4 with subtree size 3 has its descendants at 5 and 6; a leaf, size 1, gives an
// empty range.
XmlChildren XmlElement::children() const {
  const XmlElement* r = record();
  if (!r) return {};
  return XmlChildren(r + 1, r + r->_subtreeSize);
}

const XmlElement* XmlElement::child(QStringView childName) const {
  const XmlElement* r = record();
  if (!r) return nullptr;
  const detail::XmlDocument* d = document();
  for (const XmlElement* c = r + 1, *end = r + r->_subtreeSize; c != end; c += c->_subtreeSize) {
    if (sameText(d->names[d->nameOf(*c)], childName)) return c;
  }
  return nullptr;
}

QStringView XmlElement::textView() const {
  const XmlElement* r = record();
  return r ? document()->textOf(*r) : QStringView();
}

QString XmlElement::text() const {
  const QStringView view = textView();
  return view.isEmpty() ? QString() : view.toString();
}

// The value is copied, so it outlives the document. An attribute present but empty gives an empty
// string, not nullopt.
std::optional<QString> XmlElement::attribute(QStringView attributeName) const {
  for (const XmlAttribute a : attributes()) {
    if (sameText(a.name, attributeName)) return a.value.toString();
  }
  return std::nullopt;
}

qint64 parseDecimalInt(QStringView text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok, 10);
  // toLongLong skips surrounding whitespace, so " 5" would pass without these checks. Overflow
  // clears ok.
  if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
    throw FormatError(QStringLiteral("Invalid number: ") + text.toString());
  }
  return value;
}

// Without the range check 4294967296 would be cut to 0.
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

// Only an absent child gives nullopt; an empty one still goes to parseApiDateTime.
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

// Other text, even empty or " true" with its space, reads as false; only an absent child throws.
bool asBool(const XmlElement& element, QStringView name) {
  const QString value = asString(element, name).toLower();
  return value == QLatin1String("true") || value == QLatin1String("1");
}

}  // namespace XmlElementParse

}  // namespace app
