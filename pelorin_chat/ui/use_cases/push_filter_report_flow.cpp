/*
 * Offers to send a redacted copy of the log to the support chat once notifications have been held
 * back. maybeShowPushFilterReport reads the pending count, raises a flag that keeps a second
 * report from starting, and runs runReport. That coroutine waits for the unlock, asks the user,
 * clears the pending entries, opens the chat, and sends either the cleaned file or, without one,
 * just the caption. redactLogForReport cleans the log, the text shown in the sheet and the caption
 * alike.
 */
#include "ui/use_cases/push_filter_report_flow.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/atomic_file_writer.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

// Raised before the first suspension of a report and lowered when it ends. A plain bool is enough
// because the flow works with widgets and so belongs to the UI thread.
bool gReportRunning = false;

// scheme://authority then the rest of the link up to a space or a quote.
const QRegularExpression kLink(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*)://([^\s/?#"'<>]*)([^\s"'<>]*))"));
// Filled into %1 of the two patterns below. The words match inside longer names too, so
// accessToken=abc is caught as well as token=abc.
const QString kSecretWords = QStringLiteral("token|ticket|session|sid|secret|password|passwd|cookie|otp|authorization");
// name=value, name: value, "name":"value" where the name holds a secret word.
const QRegularExpression kPair(QStringLiteral(R"((\b[\w.\-]*(?:%1)[\w\-]*)(["']?\s*[:=]\s*["']?)([^\s"'&,;}<\]]+))").arg(kSecretWords),
                               QRegularExpression::CaseInsensitiveOption);
// <SessionId>value</SessionId> and the like.
const QRegularExpression kElement(QStringLiteral(R"((<[\w:]*(?:%1)[\w:]*>)([^<]+)(</))").arg(kSecretWords),
                                  QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kBearer(QStringLiteral(R"(\b(Bearer|Basic)\s+[^\s"']+)"), QRegularExpression::CaseInsensitiveOption);
const QString kRedacted = QStringLiteral("[redacted]");

// Builds a new string from the untouched stretches and the callback's results. Offsets refer to
// the original text, so a replacement is not scanned again by the same pattern.
QString replaceMatches(const QString& text, const QRegularExpression& re,
                       const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
  QString out;
  qsizetype at = 0;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(at, m.capturedStart() - at);
    out += replacement(m);
    at = m.capturedEnd();
  }
  // The tail after the last match; with no match at is still 0 and the whole text is copied.
  out += QStringView(text).mid(at);
  return out;
}

// Reads the log and cleans it (worker thread); none when there is no file.
std::optional<QByteArray> cleanedLog(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return redactLogForReport(QString::fromUtf8(file.readAll())).toUtf8();
}

// Gives the path of the cleaned copy, or none when the log is unknown, missing or cannot be
// opened; the caller then sends text only. With an empty reportPath, a log at /logs/app.log gives
// /logs/push_report_upload.log.
QCoro::Task<std::optional<QString>> writeCleanedCopy(std::optional<QString> logPath, QString reportPath) {
  if (!logPath || !QFile::exists(*logPath)) co_return std::nullopt;
  if (reportPath.isEmpty()) reportPath = QFileInfo(*logPath).absolutePath() + QStringLiteral("/push_report_upload.log");
  QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(cleanedLog, *logPath);
  const std::optional<QByteArray> bytes = co_await reading;
  if (!bytes) co_return std::nullopt;
  auto writing = AtomicFileWriter::shared().write(reportPath, *bytes);
  co_await writing;
  co_return reportPath;
}

// The arguments are taken by value because the coroutine outlives its caller's expression. The
// QPointer becomes null when the widget is destroyed during a wait, so it is tested again before
// each later use.
QCoro::Task<> runReport(QPointer<QWidget> context, PushFilterReportServices s, PushFilterReportServices::Pending pending) {
  if (s.waitUntilUnlocked) {
    auto unlocked = s.waitUntilUnlocked();
    co_await unlocked;
    if (!context) co_return;
  }
  const AppLocalizations l10n = textsFor(context);
  // The application's confirmation keeps the message's line breaks.
  kit::AppBottomSheetConfirm confirm;
  confirm.title = l10n.pushReportTitle();
  confirm.message = pending.last ? l10n.pushReportMessage(pending.count, redactLogForReport(*pending.last))
                                 : l10n.pushReportMessageNoLast(pending.count);
  confirm.icon = kit::Icon::bell;
  confirm.confirmLabel = l10n.pushReportSend();
  confirm.cancelText = l10n.pushReportLater();
  auto ask = kit::awaitRouteAs<bool>(kit::openAppConfirmSheet(context, confirm));
  const std::optional<bool> answer = co_await ask;
  // Runs for each answer, a dismissed sheet included, and before the chat is opened, so a later
  // send failure does not undo it.
  if (s.clear) {
    auto clearing = s.clear();
    co_await clearing;
  }
  // A sheet closed without an answer gives none, which counts as a refusal.
  if (!answer.value_or(false) || !context) co_return;
  auto opening = s.getOrAddChat(s.supportAccountId);
  const PushFilterReportServices::ChatOrError chat = co_await opening;
  if (!chat.chatId) {
    appLog(LogLabel::push, QStringLiteral("#75957 report"),
           QStringLiteral("getOrAddChat failed: ") + chat.error.value_or(QString()));
    if (context) kit::showAppToast(context, chat.error.value_or(l10n.pushReportChatFailed()));
    co_return;
  }
  const QString chatId = *chat.chatId;
  // Redacted after assembly, because the last notification's text may itself hold links or
  // secrets.
  const QString caption = redactLogForReport(QStringLiteral("Диагностика #75957: отфильтровано %1 уведомлений. Последнее — %2")
                                                 .arg(pending.count)
                                                 .arg(pending.last.value_or(QStringLiteral("—"))));
  std::optional<QString> logPath;
  if (s.logPath) {
    auto asking = s.logPath();
    logPath = co_await asking;
  }
  auto copying = writeCleanedCopy(logPath, s.reportPath);
  const std::optional<QString> copy = co_await copying;
  std::optional<QString> error;
  if (copy) {
    auto sending = s.sendChatFile(chatId, *copy, caption);
    error = co_await sending;
  } else {
    auto sending = s.sendMessage(chatId, caption);
    error = co_await sending;
  }
  appLog(LogLabel::push, QStringLiteral("#75957 report"),
         error ? QStringLiteral("send FAILED: ") + *error : QStringLiteral("log sent to chat ") + chatId);
  // When the widget has gone by now, the outcome is found only in the log.
  if (context) kit::showAppToast(context, error ? l10n.pushReportSendFailed(*error) : l10n.pushReportSent());
}

}  // namespace

QString redactLogForReport(const QString& text) {
  QString out = replaceMatches(text, kLink, [](const QRegularExpressionMatch& m) -> QString {
    QString authority = m.captured(2);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);  // no user or password
    QString link = m.captured(1) + QStringLiteral("://") + authority;
    if (!m.captured(3).isEmpty()) link += QStringLiteral("/") + kRedacted;
    return link;
  });
  // Must come before the name and value pass, whose value ends at a space: on "Authorization:
  // Bearer abc" that pass alone would replace "Bearer" and leave abc in the text.
  out = replaceMatches(out, kBearer, [](const QRegularExpressionMatch& m) -> QString { return m.captured(1) + u' ' + kRedacted; });
  out = replaceMatches(out, kElement, [](const QRegularExpressionMatch& m) -> QString { return m.captured(1) + kRedacted + m.captured(3); });
  out = replaceMatches(out, kPair, [](const QRegularExpressionMatch& m) -> QString {
    if (m.captured(3) == kRedacted) return m.captured(0);
    return m.captured(1) + m.captured(2) + kRedacted;
  });
  return out;
}

QCoro::Task<> maybeShowPushFilterReport(QWidget* context, PushFilterReportServices services) {
  if (gReportRunning) co_return;
  QPointer<QWidget> shown(context);
  const PushFilterReportServices::Pending pending = services.pending ? services.pending() : PushFilterReportServices::Pending{};
  if (pending.count == 0 || !shown) co_return;
  gReportRunning = true;
  // The exception is held until the flag is lowered. Thrown straight out, it would leave the flag
  // up and block later reports for the rest of the process.
  std::exception_ptr failure;
  try {
    auto running = runReport(shown, std::move(services), pending);
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  gReportRunning = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
