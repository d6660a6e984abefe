/*
 * Keeps a count and a one-line text of the latest held-back banner under two preference keys,
 * which record writes, pending reads and clear removes. Preference errors derived from
 * std::exception stay inside these methods.
 */
#include "domain/realtime/push_filter_report.h"

#include "app_log_kit/app_log.h"

namespace app {

namespace {
const QString kCount = QStringLiteral("push_filter_report_count");
const QString kLast = QStringLiteral("push_filter_report_last");
}  // namespace

QCoro::Task<> PushFilterReport::record(QString chatId, std::optional<QString> messageId, QString reason, QString kind,
                                       QString source) {
  // An unset callback counts as switched off.
  if (!_showAll || !_showAll()) co_return;
  try {
    const int count = pending().count + 1;
    QString last = QStringLiteral("%1: %2 (src=%3) chatId=%4").arg(kind, reason, source, chatId);
    if (messageId && !messageId->isEmpty()) last += QStringLiteral(" msgId=") + *messageId;
    last += QStringLiteral(" @") + _clock.now().toString(Qt::ISODateWithMs);
    // The count is saved before the text, so a failed second write leaves a new count beside the
    // older text.
    auto a = _prefs.setValue(kCount, count);
    co_await std::move(a);
    auto b = _prefs.setValue(kLast, last);
    co_await std::move(b);
  } catch (const std::exception& e) {
    appLog(LogLabel::push, QStringLiteral("PushFilterReport"), QStringLiteral("record FAILED: ") + QString::fromUtf8(e.what()));
  }
}

PushFilterReport::Pending PushFilterReport::pending() const {
  Pending p;
  try {
    if (const auto v = _prefs.value(kCount)) p.count = v->toInt();
    if (const auto v = _prefs.value(kLast)) p.last = v->toString();
  } catch (...) {
    // A failure on the second key also discards the count already read.
    return {};
  }
  return p;
}

QCoro::Task<> PushFilterReport::clear() {
  try {
    auto a = _prefs.remove(kCount);
    co_await std::move(a);
    auto b = _prefs.remove(kLast);
    co_await std::move(b);
  } catch (...) {
  }
}

}  // namespace app
