#pragma once
// Server date-times: ISO-8601 texts, often without a zone designator, that
// mean UTC. Values keep microsecond precision and whether they are held as
// UTC or as local time; records keep UTC, screens convert for display only.

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace app {

class ApiDateTime {
 public:
  struct Fields {
    qint64 year;
    int month, day, hour, minute, second, microsecond;
  };

  ApiDateTime() = default;
  static ApiDateTime utc(qint64 microsecondsSinceEpoch) { return {microsecondsSinceEpoch, true}; }
  static ApiDateTime local(qint64 microsecondsSinceEpoch) { return {microsecondsSinceEpoch, false}; }
  // From calendar fields in UTC.
  static ApiDateTime utcFromFields(const Fields& fields);
  // A QDateTime (millisecond precision) keeping its UTC or local nature.
  static ApiDateTime fromQDateTime(const QDateTime& value);

  qint64 microsecondsSinceEpoch() const { return _micros; }
  bool isUtc() const { return _isUtc; }
  ApiDateTime toUtc() const { return {_micros, true}; }
  ApiDateTime toLocal() const { return {_micros, false}; }
  // Calendar fields in the value's own zone (UTC, or the local zone at that instant).
  Fields fields() const;
  QDateTime toQDateTime() const;
  // ISO-8601 with microseconds; UTC values end in "Z".
  QString toIso8601() const;

  // Same instant and same zone kind.
  bool operator==(const ApiDateTime& other) const = default;
  bool isAtSameMomentAs(const ApiDateTime& other) const { return _micros == other._micros; }

 private:
  ApiDateTime(qint64 micros, bool isUtc) : _micros(micros), _isUtc(isUtc) {}
  qint64 _micros = 0;
  bool _isUtc = true;
};

// The server text as a UTC instant: a text without zone designator means UTC;
// an offset is converted. Fails with FormatError for texts outside the grammar
// (a date without time included).
ApiDateTime parseApiDateTimeUtc(QStringView text);
// The same instant in local time.
ApiDateTime parseApiDateTime(QStringView text);
// UTC values converted to local time; local values unchanged.
ApiDateTime toLocalForDisplay(const ApiDateTime& value);
// "dd.MM.yyyy HH:mm" of the value's own fields, without converting the zone.
QString asString(const ApiDateTime& value);
// The year of a written date: four digits at least, a minus sign before the
// years before year 0 ("-0224"), as the reader reads them back.
QString isoYearText(int year);

}  // namespace app
