#pragma once
// What the upload and the download services share: size texts, the ticket's
// name/value lists as request headers and form fields, the short form of an
// answer body for error messages, the host of a transfer URL (the only part
// of it that logs name) and the TLS settings of the transfer clients.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "app_core_kit/console_line.h"

#include "vc_app_api/vc_app_chat_records.h"

namespace app {

// The content type of bytes of no known kind.
inline const QString kOctetStreamType = QStringLiteral("application/octet-stream");

// "1023 B", "1.0 KB", "1.5 MB", "1.50 GB" (binary units, rounded).
QString formatBytes(qint64 bytes);

using NamedValues = QList<QPair<QString, QString>>;

// The entries in order; unnamed ones are skipped and a missing value is "".
// With mergeRepeated, a repeated name keeps the place of its first entry and
// takes the value of its last.
NamedValues namedValues(const std::optional<vcapp::NameAndValueList>& list, bool mergeRepeated);

// The body as text (malformed UTF-8 replaced), whole up to 200 characters,
// else its first 200 followed by "…".
QString briefBody(const QByteArray& body);

// The host of a URL, "?" when it does not parse or has none.
QString hostOf(const QString& url);

// The name of a Qt network error kind ("RemoteHostClosedError").
QString errorKindName(int networkError);

}  // namespace app
