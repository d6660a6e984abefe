#pragma once
// The wire rules of the messenger service in one place. A record lists its
// elements once, as a table of fields (element name and member); the one
// reader and the one writer below walk that table, so every record and reply
// follows the same rules:
//
//   reading  text optional (null when absent); integer, real, truth value,
//            date-time and choice required; list wrappers and nested records
//            optional (null when absent); nillable dates read a nil attribute
//            ("true" or "1", any prefix) as absent; unknown choice texts give
//            the choice's first member.
//   writing  every value goes through SoapBodyBuilder (escaped); absent
//            optionals are left out; a line feed follows every element.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "soap/soap_body.h"
#include "soap/xml_element.h"
#include "utils/api_date_time.h"

namespace app::vcapp {

// ---- field tables ---------------------------------------------------------

template <class R, class M>
struct Field {
  QStringView name;
  M R::*member;
  bool nillable = false;
};

template <class R, class M>
constexpr Field<R, M> field(QStringView name, M R::*member) {
  return {name, member, false};
}

// A date-time element that may carry xsi:nil.
template <class R, class M>
constexpr Field<R, M> nillable(QStringView name, M R::*member) {
  return {name, member, true};
}

// A record type: it names its element (kWireName, the class name on the wire)
// and gives its field table through an overload of recordFields found by ADL.
template <class R>
concept WireRecord = requires { recordFields(std::type_identity<R>{}); R::kWireName; };

// ---- choices --------------------------------------------------------------

// Specialised per enumeration: texts in member order; the first member is the
// default for an unknown text.
template <class E>
struct ChoiceTexts;

template <class E>
concept WireChoice = std::is_enum_v<E> && requires { ChoiceTexts<E>::texts; };

template <WireChoice E>
QStringView choiceText(E value) {
  const auto& texts = ChoiceTexts<E>::texts;
  const auto index = std::size_t(value);
  return index < texts.size() ? texts[index] : texts[0];
}

// Case-sensitive; anything else gives the first member.
template <WireChoice E>
E choiceFromText(QStringView text) {
  const auto& texts = ChoiceTexts<E>::texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return E(i);
  }
  return E(0);
}

// ---- scalar rules -----------------------------------------------------------

// Shortest text that reads back to the same number, always with a decimal
// point or an exponent ("10.0", "0.1", "1e+21").
QString formatReal(double value);
// A finite decimal number; anything else (nan, inf) fails with FormatError.
double parseReal(QStringView text);
// UTC, three fraction digits, six when the microseconds are not whole
// milliseconds, suffix Z.
QString formatDateTime(const ApiDateTime& value);
// "true" in any letter case, or "1".
bool parseTruth(QStringView text);
// An attribute named nil (any prefix) whose value is "true" or "1".
bool isNil(const XmlElement& element);
// The required child's text; fails with StateError "Missing element: <name>".
QString requiredText(const XmlElement& parent, QStringView name);

template <class>
inline constexpr bool kAlwaysFalse = false;

// An optional record of a record's own kind (a forwarded message); shared
// and immutable, so copies stay cheap.
template <class R>
using Nested = std::shared_ptr<const R>;
template <class T>
struct IsNested : std::false_type {};
template <class T>
struct IsNested<std::shared_ptr<const T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<QList<T>> : std::true_type {};

// ---- reading ----------------------------------------------------------------

template <WireRecord R>
R readRecord(const XmlElement& element);

// Fails with StateError "Missing element: <name>".
[[noreturn]] void missingElement(QStringView name);

// Walks the children once in document order and gives, for each name, its
// first child of that name (null when there is none). Children usually come in
// the table's order, so each is first compared with the name after the last
// one matched; other children are looked up among all names or skipped.
void findFirstChildren(const XmlElement& parent, const QStringView* names, std::size_t count,
                       const XmlElement** found);

// Reads a required value from the child's text; a null child is missing.
template <class M>
M readRequired(const XmlElement* child, QStringView name) {
  if (!child) missingElement(name);
  if constexpr (std::is_same_v<M, QString>) {
    return child->text();
  } else if constexpr (std::is_same_v<M, qint64> || std::is_same_v<M, int>) {
    return M(parseDecimalInt(child->textView()));
  } else if constexpr (std::is_same_v<M, double>) {
    return parseReal(child->textView());
  } else if constexpr (std::is_same_v<M, bool>) {
    return parseTruth(child->textView());
  } else if constexpr (std::is_same_v<M, ApiDateTime>) {
    return parseApiDateTimeUtc(child->textView());
  } else if constexpr (WireChoice<M>) {
    return choiceFromText<M>(child->textView());
  } else {
    static_assert(kAlwaysFalse<M>, "no wire rule for this member type");
  }
}

template <class Item>
Item readItem(const XmlElement& element) {
  if constexpr (std::is_same_v<Item, QString>) {
    return element.text();
  } else {
    return readRecord<Item>(element);
  }
}

template <class Item>
QList<Item> readItems(const XmlElement& wrapper) {
  QStringView itemName;
  if constexpr (std::is_same_v<Item, QString>) {
    itemName = u"string";
  } else {
    itemName = Item::kWireName;
  }
  QList<Item> out;
  out.reserve(wrapper.children().size());
  for (const auto& child : wrapper.children()) {
    if (child.name() == itemName) out.append(readItem<Item>(child));
  }
  return out;
}

// Reads one field from its element (the first child of the field's name, or null).
template <class M>
void readValue(const XmlElement* child, QStringView name, bool nillableElement, M& out) {
  if constexpr (IsOptional<M>::value) {
    using V = typename M::value_type;
    if (!child || (nillableElement && isNil(*child))) {
      out = std::nullopt;
    } else if constexpr (std::is_same_v<V, QString>) {
      out = child->text();
    } else if constexpr (std::is_same_v<V, QStringList> || IsList<V>::value) {
      out = readItems<typename V::value_type>(*child);
    } else if constexpr (WireRecord<V>) {
      out = readRecord<V>(*child);
    } else {
      out = readRequired<V>(child, name);
    }
  } else if constexpr (IsNested<M>::value) {
    using N = std::remove_const_t<typename M::element_type>;
    out = child ? std::make_shared<const N>(readRecord<N>(*child)) : nullptr;
  } else if constexpr (std::is_same_v<M, QStringList> || IsList<M>::value) {
    // Lists that are always written read as empty when absent.
    out = child ? readItems<typename M::value_type>(*child) : M{};
  } else {
    out = readRequired<M>(child, name);
  }
}

template <class Fields>
constexpr auto fieldNames(const Fields& fields) {
  return std::apply([](const auto&... f) { return std::array<QStringView, sizeof...(f)>{f.name...}; }, fields);
}

constexpr bool sameText(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype k = 0; k < a.size(); ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

template <std::size_t N>
constexpr bool namesAreDistinct(const std::array<QStringView, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (sameText(names[i], names[j])) return false;
    }
  }
  return true;
}

template <WireRecord R>
R readRecord(const XmlElement& element) {
  static constexpr auto kFields = recordFields(std::type_identity<R>{});
  static constexpr auto kNames = fieldNames(kFields);
  static_assert(namesAreDistinct(kNames), "a record's elements have distinct names");
  std::array<const XmlElement*, kNames.size()> found{};
  if constexpr (kNames.size() > 0) findFirstChildren(element, kNames.data(), kNames.size(), found.data());
  R record{};
  // Fields are read in table order, so the first failure is the same as
  // looking each element up in turn.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (readValue(found[I], std::get<I>(kFields).name, std::get<I>(kFields).nillable,
               record.*(std::get<I>(kFields).member)),
     ...);
  }(std::make_index_sequence<kNames.size()>{});
  return record;
}

// ---- writing ----------------------------------------------------------------

// A request body: one element per line, everything through SoapBodyBuilder.
class BodyWriter {
 public:
  // Session-bound bodies start with the session element.
  explicit BodyWriter(bool sessionBound = true);
  // The cache form: a line feed also follows the start of a list element, so
  // every element inside a record starts a line.
  static BodyWriter cacheForm() {
    BodyWriter writer(false);
    writer._lineAfterListStart = true;
    return writer;
  }

  template <class M>
  BodyWriter& put(QStringView name, const M& value) {
    writeValue(name, value);
    return *this;
  }
  // A value the operation fixes (limits, counts, constant names).
  BodyWriter& fixed(QStringView name, QStringView text);

  SoapBody build() const { return _builder.build(); }

  template <WireRecord R>
  void writeInner(const R& record) {
    writeFields(record, recordFields(std::type_identity<R>{}));
  }
  // The record's elements as the given field table lists them.
  template <class R, class Fields>
  void writeFields(const R& record, const Fields& fields) {
    std::apply([&](const auto&... f) { (writeValue(f.name, record.*(f.member)), ...); }, fields);
  }

 private:
  void line() { _builder.whitespace(u"\n"); }
  void scalar(QStringView name, QStringView text) {
    _builder.text(name, text);
    line();
  }

  template <class M>
  void writeValue(QStringView name, const M& value) {
    if constexpr (IsOptional<M>::value || IsNested<M>::value) {
      if (value) writeValue(name, *value);
    } else if constexpr (std::is_same_v<M, QString>) {
      scalar(name, value);
    } else if constexpr (std::is_same_v<M, qint64> || std::is_same_v<M, int>) {
      _builder.integer(name, value);
      line();
    } else if constexpr (std::is_same_v<M, double>) {
      scalar(name, formatReal(value));
    } else if constexpr (std::is_same_v<M, bool>) {
      _builder.boolean(name, value);
      line();
    } else if constexpr (std::is_same_v<M, ApiDateTime>) {
      scalar(name, formatDateTime(value));
    } else if constexpr (WireChoice<M>) {
      scalar(name, choiceText(value));
    } else if constexpr (std::is_same_v<M, QStringList> || IsList<M>::value) {
      _builder.begin(name);
      if (_lineAfterListStart) line();
      for (const auto& item : value) writeItem(item);
      _builder.end();
      line();
    } else if constexpr (WireRecord<M>) {
      _builder.begin(name);
      writeInner(value);
      _builder.end();
      line();
    } else {
      static_assert(kAlwaysFalse<M>, "no wire rule for this member type");
    }
  }

  template <class Item>
  void writeItem(const Item& item) {
    if constexpr (std::is_same_v<Item, QString>) {
      scalar(u"string", item);
    } else {
      writeValue(Item::kWireName, item);
    }
  }

  SoapBodyBuilder _builder;
  bool _lineAfterListStart = false;
};

// The inner form of a record: its elements, one per line, without an
// enclosing element (the wallet cache keeps records in this form).
template <WireRecord R>
QString writeInnerForm(const R& record) {
  BodyWriter writer = BodyWriter::cacheForm();
  writer.writeInner(record);
  return writer.build().text();
}

}  // namespace app::vcapp
