// AppController: the face sign-in photo report. For accounts that test the
// face sign-in, the photo the face verification took goes, with a table of
// facts, as a file message into the own notes chat; the temporary file is
// deleted when that send ends.

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QSysInfo>

#include "app_core_kit/atomic_file_writer.h"
#include "app_log_kit/app_log.h"
#include "errors/api_error.h"
#include "state/app_controller/app_controller_internal.h"
#include "state/app_controller/face_auth_photo.h"

namespace app {

namespace {

// Builds a Markdown report about one photo and sends it with the image to the user's own chat. The
// photo is taken from a shared slot, written to a temporary file and described by facts gathered
// from the package, the image header and the device id source. Facts that can't be found become a
// question mark or a missing row and do not stop the report. Deleting the file is the duty of
// ReportFile until the send takes it over. Problems end in the log, not with the caller.
const QString kTesterRole = QStringLiteral("face-auth-tester");

void reportLog(const QString& text) { appLog(LogLabel::app, QStringLiteral("faceAuthPhoto"), text); }

// Judges by the leading bytes, since the temporary file is named .jpg whatever the photo holds.
// Other data, including an empty array, gives a question mark.
QString formatOf(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8")) return QStringLiteral("JPEG");
  if (bytes.startsWith("\x89\x50\x4E\x47")) return QStringLiteral("PNG");
  return QStringLiteral("?");
}

QString sizeText(qint64 bytes) {
  // Below 1 MiB the size is in whole kilobytes, above it in megabytes with two decimals: 512000
  // gives 500 КБ and 1572864 gives 1.50 МБ.
  if (bytes < 1'048'576) return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" КБ");
  return QString::number(double(bytes) / 1'048'576.0, 'f', 2) + QStringLiteral(" МБ");
}

QString defaultTempDir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/pelorin");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

QString faceAuthReportText(const FaceAuthPhoto& photo, const FaceAuthReportFacts& facts) {
  QString text = QStringLiteral("Face auth");
  if (facts.dryRun) text += QStringLiteral(" · диагностика");
  text += QStringLiteral("\n\n| Параметр | Значение |\n| --- | --- |\n");
  text += QStringLiteral("| ОС | windows %1 |\n").arg(facts.osVersion);
  text += QStringLiteral("| Приложение | %1 %2 (%3) |\n").arg(facts.appName, facts.appVersion, facts.appBuild);
  text += QStringLiteral("| User-id | %1 |\n").arg(facts.userId);
  text += QStringLiteral("| Device-id | %1 |\n").arg(facts.deviceId);
  // Both sides must be known; one alone gives a question mark.
  const QString resolution = facts.width && facts.height
                                 ? QStringLiteral("%1×%2").arg(*facts.width).arg(*facts.height)
                                 : QStringLiteral("?");
  text += QStringLiteral("| Разрешение | %1 |\n").arg(resolution);
  text += QStringLiteral("| Источник | %1 |\n").arg(photo.sourceSummary());
  // A negative value means no brightness was measured, and the row is left out. Zero is a real
  // reading and is shown.
  if (photo.meanLuma >= 0) text += QStringLiteral("| Яркость | %1/255 |\n").arg(photo.meanLuma);
  if (const auto glare = photo.glareSummary()) text += QStringLiteral("| Блик | %1 |\n").arg(*glare);
  text += QStringLiteral("| Формат | %1 |\n").arg(formatOf(photo.bytes));
  // This row ends without a line break, so each row added below starts with one. A blank line
  // between rows would end the Markdown table.
  text += QStringLiteral("| Файл | %1 |").arg(sizeText(photo.bytes.size()));
  for (const QString& line : facts.reportLines) {
    // Splits at the first colon and space only: "a: b: c" gives the name a and the value "b: c". A
    // line without that separator, or starting with it, goes whole into the value column.
    const qsizetype at = line.indexOf(QStringLiteral(": "));
    if (at > 0) {
      text += QStringLiteral("\n| ") + line.left(at) + QStringLiteral(" | ") + line.mid(at + 2) + QStringLiteral(" |");
    } else {
      text += QStringLiteral("\n| — | ") + line + QStringLiteral(" |");
    }
  }
  // The blank line closes the table, so the bold text stands below it as its own paragraph.
  if (facts.mismatch) text += QStringLiteral("\n\n**") + *facts.mismatch + QStringLiteral("**");
  return text;
}

namespace {

// The report file: removed when its send ends, or at the end of the report
// when no send took it.
struct ReportFile {
  // Shared, because the delete callback may run after this object is gone. It stays empty until a
  // path is chosen, and remove then does nothing.
  std::shared_ptr<QString> path = std::make_shared<QString>();
  bool handedOver = false;
  ReportFile() = default;
  // Copying is forbidden because the destructor of a copy would delete the file while the other
  // object still needs it.
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() {
    if (!handedOver) remove(path);
  }
  static void remove(const std::shared_ptr<QString>& path) {
    if (!path->isEmpty()) QFile::remove(*path);
  }
  // Moves the duty to delete from the destructor to the returned callback, so call it only when
  // passing the callback on. The callback ignores its flag: the file goes after a failed send as
  // well.
  std::function<void(bool)> removeWhenSent() {
    handedOver = true;
    return [path = path](bool) { remove(path); };
  }
};

}  // namespace

QCoro::Task<> AppController::maybeSendFaceAuthPhotoToNotes(bool dryRun, QStringList ssoReportLines,
                                                           std::optional<QString> ssoFxidMismatch) {
  // The photo is taken before the role is checked, so for an account without the role it is simply
  // dropped with this frame.
  const std::optional<FaceAuthPhoto> taken = FaceAuthPhotoSlot::take();
  if (!taken) co_return;
  const FaceAuthPhoto photo = *taken;
  if (!_state.data().hasRole(kTesterRole)) co_return;
  // The controller can be destroyed while this coroutine waits. The pointer then turns null, and
  // members must not be touched.
  QPointer<AppController> self(this);
  // Declared outside the try block, so its destructor covers the early returns and the exceptions
  // alike.
  ReportFile file;
  try {
    const QString userId = _state.data().accountQrId.trimmed();
    if (userId.isEmpty()) {
      reportLog(QStringLiteral("no accountQrId, skip"));
      co_return;
    }
    std::optional<QString> chatId = findSelfChatIdLocal();
    if (!chatId) {
      // The list is loaded only when the own chat is not known locally. The load's error is not
      // examined, because the second lookup decides.
      QCoro::Task<ErrorText> loading = loadChatList();
      co_await std::move(loading);
      if (!self) co_return;
      chatId = findSelfChatIdLocal();
    }
    if (!chatId || chatId->isEmpty()) {
      reportLog(QStringLiteral("self chat unavailable, skip"));
      co_return;
    }
    QString dir;
    if (_deps.appTempDir) {
      QCoro::Task<QString> asking = _deps.appTempDir();
      dir = co_await std::move(asking);
      if (!self) co_return;
    } else {
      dir = defaultTempDir();
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_deps.clock->nowMicros() / 1000);
    const QString path =
        QDir(dir).filePath(QStringLiteral("face-auth-%1.jpg").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    *file.path = path;
    // The path is already recorded in the file guard, so a write that throws still has its target
    // removed.
    QCoro::Task<> writing = AtomicFileWriter::shared().write(path, photo.bytes);
    co_await std::move(writing);
    if (!self) co_return;
    FaceAuthReportFacts facts;
    facts.dryRun = dryRun;
    const FaceAuthPackageFacts package = _deps.packageFacts ? _deps.packageFacts() : FaceAuthPackageFacts{};
    facts.osVersion = package.osVersion.isEmpty() ? QSysInfo::productVersion() : package.osVersion;
    facts.appName = package.appName;
    facts.appVersion = package.appVersion;
    facts.appBuild = package.appBuild;
    facts.userId = userId;
    QBuffer buffer;
    buffer.setData(photo.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the reader for the dimensions without decoding the picture here. An invalid size leaves
    // width and height unset, and the report still goes out.
    const QSize dims = reader.size();
    if (dims.isValid()) {
      facts.width = dims.width();
      facts.height = dims.height();
    } else {
      reportLog(QStringLiteral("size probe failed ") + reader.errorString());
    }
    facts.deviceId = QStringLiteral("?");
    try {
      // Throwing here lets a missing source share the handling of a failed probe: it is logged and
      // the question mark set above stays.
      if (!_deps.deviceId) throw std::runtime_error("no device id source");
      QCoro::Task<QString> probing = _deps.deviceId();
      facts.deviceId = co_await std::move(probing);
    } catch (...) {
      reportLog(QStringLiteral("deviceId probe failed ") + errorTextForm(std::current_exception()));
    }
    // Stands after the catch, so the controller is checked whether the probe returned or threw.
    if (!self) co_return;
    facts.reportLines = ssoReportLines;
    facts.mismatch = ssoFxidMismatch;
    const QString caption = faceAuthReportText(photo, facts);
    QCoro::Task<ErrorText> sending = sendChatFile(*chatId, path, caption, std::nullopt, false, file.removeWhenSent());
    // After this wait only locals of the frame are used, so no further check of the controller is
    // needed.
    const ErrorText error = co_await std::move(sending);
    QString line = QStringLiteral("sent to notes chatId=%1 bytes=%2 source=%3")
                       .arg(*chatId)
                       .arg(photo.bytes.size())
                       .arg(photo.sourceSummary());
    if (error) line += QStringLiteral(" error=") + *error;
    reportLog(line);
  } catch (...) {
    reportLog(QStringLiteral("failed ") + errorTextForm(std::current_exception()));
  }
}

}  // namespace app
