#include "vc_app_api/vc_app_wire.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "errors/api_error.h"

namespace app::vcapp {

QString formatReal(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buffer[400];
  const double magnitude = std::fabs(value);
  // Plain decimals for the usual range, exponent form for the very large and
  // the very small, as decimal readers expect.
  const auto format = (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) ? std::chars_format::fixed
                                                                                   : std::chars_format::scientific;
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
  QString text = QString::fromLatin1(buffer, int(end - buffer));
  if (!text.contains(u'.') && !text.contains(u'e')) text += QLatin1String(".0");
  return text;
}

double parseReal(QStringView text) {
  const QByteArray latin = text.trimmed().toLatin1();
  double value = 0;
  const char* first = latin.constData();
  const char* last = first + latin.size();
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  // from_chars also reads "nan" and "inf"; a NaN amount would pass every comparison.
  if (latin.isEmpty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
    throw FormatError(QStringLiteral("Invalid number: ") + text.toString());
  }
  return value;
}

QString formatDateTime(const ApiDateTime& value) {
  const auto f = value.toUtc().fields();
  const bool whole = f.microsecond % 1000 == 0;
  return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
      .arg(isoYearText(f.year))
      .arg(f.month, 2, 10, QLatin1Char('0'))
      .arg(f.day, 2, 10, QLatin1Char('0'))
      .arg(f.hour, 2, 10, QLatin1Char('0'))
      .arg(f.minute, 2, 10, QLatin1Char('0'))
      .arg(f.second, 2, 10, QLatin1Char('0'))
      .arg(whole ? f.microsecond / 1000 : f.microsecond, whole ? 3 : 6, 10, QLatin1Char('0'));
}

bool parseTruth(QStringView text) {
  return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1";
}

bool isNil(const XmlElement& element) {
  for (const auto& attribute : element.attributes()) {
    const qsizetype colon = attribute.name.lastIndexOf(u':');
    const QStringView local = attribute.name.mid(colon + 1);
    if (local == u"nil" && (attribute.value == u"true" || attribute.value == u"1")) return true;
  }
  return false;
}

QString requiredText(const XmlElement& parent, QStringView name) {
  return XmlElementParse::asString(parent, name);
}

void missingElement(QStringView name) {
  throw StateError(QStringLiteral("Missing element: ") + name.toString());
}

namespace {
// Code-unit equality, as QStringView's, without the out-of-line call.
bool sameName(QStringView a, QStringView b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0;
}
}  // namespace

void findFirstChildren(const XmlElement& parent, const QStringView* names, std::size_t count,
                       const XmlElement** found) {
  std::size_t open = count;
  std::size_t next = 0;
  for (const XmlElement& child : parent.children()) {
    const QStringView name = child.name();
    std::size_t i = next;
    if (i >= count || !sameName(names[i], name)) {
      i = 0;
      while (i < count && !sameName(names[i], name)) ++i;
      if (i == count) continue;  // not one of the record's elements
    }
    next = i + 1;
    if (found[i]) continue;  // a later duplicate: the first one counts
    found[i] = &child;
    if (--open == 0) break;
  }
}

BodyWriter::BodyWriter(bool sessionBound) {
  if (sessionBound) {
    _builder.sessionLine();
    line();
  }
}

BodyWriter& BodyWriter::fixed(QStringView name, QStringView text) {
  scalar(name, text);
  return *this;
}

}  // namespace app::vcapp
