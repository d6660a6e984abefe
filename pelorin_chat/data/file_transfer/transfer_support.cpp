/*
 * Stateless helpers that turn sizes, name/value lists, answer bodies, URLs and error numbers into
 * the forms the transfer code sends or prints. Input that cannot be read gives a fallback text
 * rather than a failure.
 */
#include "data/file_transfer/transfer_support.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QUrl>

namespace app {

QString formatBytes(qint64 bytes) {
  constexpr qint64 kKb = 1024;
  constexpr qint64 kMb = 1024 * 1024;
  constexpr qint64 kGb = 1024 * 1024 * 1024;
  // A negative count also ends here and is printed as plain bytes.
  if (bytes < kKb) return QString::number(bytes) + QStringLiteral(" B");
  // The unit is chosen before rounding, so 1048575 bytes reads "1024.0 KB".
  if (bytes < kMb) return QString::number(double(bytes) / kKb, 'f', 1) + QStringLiteral(" KB");
  if (bytes >= kGb) return QString::number(double(bytes) / kGb, 'f', 2) + QStringLiteral(" GB");
  return QString::number(double(bytes) / kMb, 'f', 1) + QStringLiteral(" MB");
}

NamedValues namedValues(const std::optional<vcapp::NameAndValueList>& list, bool mergeRepeated) {
  NamedValues out;
  if (!list) return out;
  for (const vcapp::NameAndValue& entry : *list) {
    if (!entry.name || entry.name->isEmpty()) continue;
    const QString value = entry.value.value_or(QString());
    if (mergeRepeated) {
      // Names are compared exactly, case included: "Key" and "key" stay two entries.
      auto same = std::find_if(out.begin(), out.end(), [&entry](const auto& p) { return p.first == *entry.name; });
      if (same != out.end()) {
        same->second = value;
        continue;
      }
    }
    out.append({*entry.name, value});
  }
  return out;
}

QString briefBody(const QByteArray& body) {
  if (body.isEmpty()) return QString();
  const QString text = QString::fromUtf8(body);
  if (text.size() <= 200) return text;
  return text.left(200) + QChar(0x2026);
}

QString hostOf(const QString& url) {
  // Strict parsing rejects a malformed URL, which the tolerant mode would try to repair.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return QStringLiteral("?");
  return parsed.host();
}

QString errorKindName(int networkError) {
  // valueToKey gives null for a number outside the enum; the number itself is then the text.
  const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(networkError);
  return key ? QString::fromLatin1(key) : QString::number(networkError);
}

}  // namespace app
