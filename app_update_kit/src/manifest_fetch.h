#pragma once
// The manifest's https GET: status 200 or a failure "HTTP " + status; a body
// bound of 1 MiB; the reply's headers and body each within 15 s of silence.

#include <QByteArray>
#include <QSslConfiguration>
#include <QUrl>
#include <qcorotask.h>

namespace app::update_detail {

inline constexpr qint64 kMaxManifestBytes = 1024 * 1024;

QCoro::Task<QByteArray> fetchManifestOverHttps(QUrl url, QSslConfiguration ssl);

}  // namespace app::update_detail
