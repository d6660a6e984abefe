#pragma once
// Keeps secrets out of the log. Every entry's message, error and stack pass
// through redactLogText before they reach the store, the console or a file.
//
// Two forms are masked with "***":
// - XML elements whose local name is listed: <password>x</password>,
//   <a:token>x</a:token> (the SOAP layer adds its masking list here);
// - key/value pairs whose key is listed, as key=value, key: value,
//   "key":"value" (blanks allowed before the sign, backslash escapes inside
//   quoted values) and in URL queries (?session=...&token=...).
// Names compare without regard to case.

#include <QString>
#include <QStringList>

namespace app {

// Adds names to the XML element list (kept for the process).
void addLogSecretElementNames(const QStringList& names);
// Adds names to the key/value key list.
void addLogSecretKeyNames(const QStringList& names);

// Adds a literal secret (a configured key, an id) masked wherever it appears.
void addLogSecretValue(const QString& value);

QStringList logSecretElementNames();
QStringList logSecretKeyNames();

QString redactLogText(const QString& text);

}  // namespace app
