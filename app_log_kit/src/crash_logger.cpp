/*
 * Saves crashes and UI errors as text blocks in files and passes them to the application log. A
 * block starts with a "=== CRASH LOG" or "=== UI ERROR" header holding a local time; the rest of
 * its text identifies the error, so equal blocks can be counted instead of repeated. Saving
 * redacts the block, appends it on the files' worker and waits for that. Rotation later drops old
 * blocks and merges equal ones, and loading runs rotation and reading together before turning the
 * blocks into log entries. Crash files are touched only in that worker's jobs, and nothing is
 * written until the folder is known.
 */
#include "app_log_kit/crash_logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <type_traits>
#include <qcorofuture.h>

#include "app_core_kit/atomic_file_writer.h"
#include "app_log_kit/app_logger.h"
#include "app_log_kit/log_redaction.h"

namespace app {
namespace {

// rotateFile() writes this prefix, a space and the count; the pattern in repeatCount() spells out
// the same text, so the two must change together.
const QString kRepeatPrefix = QStringLiteral("[повторов:");
const QString kErrorDetailsTextForm = QStringLiteral("Instance of 'UiErrorDetails'");

void console(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

// Nothing is returned for a missing file, which callers treat as a normal case; a file that exists
// but cannot be opened throws, and the calling job reports it.
std::optional<QString> readText(const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  return QString::fromUtf8(file.readAll());
}

// The count of a kept block's repeat marker, 0 without one.
int repeatCount(const QString& block) {
  // Multiline mode lets ^ match at the start of any line, since the marker stands at the end of a
  // block and not at its beginning.
  static const QRegularExpression marker(QStringLiteral(R"(^\[повторов: (\d+))"),
                                         QRegularExpression::MultilineOption);
  const auto m = marker.match(block);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Trailing whitespace goes too, so that the new marker rotateFile() adds lands on the line right
// after the text.
QString withoutRepeatMarker(const QString& block) {
  QStringList kept;
  for (const QString& line : block.split(u'\n')) {
    if (!line.trimmed().startsWith(kRepeatPrefix)) kept << line;
  }
  QString out = kept.join(u'\n');
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  return out;
}

// A block whose time cannot be read counts as too old, so it is dropped and not kept forever. Both
// times are local microseconds, hence the factor on the seconds; a block exactly at the limit is
// still kept.
bool tooOld(const std::optional<qint64>& time, qint64 now) {
  return !time || now - *time > CrashLogger::kKeepSeconds * 1000000;
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
  for (const char* n : needles) {
    if (text.contains(QLatin1String(n), Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace

// A block runs from its header to just before the next line that begins with a crash or UI error
// header, or to the end of the text. Other lines starting with "===" stay inside the block, and
// text before the first header is ignored.
QStringList splitCrashBlocks(const QString& text) {
  static const QRegularExpression block(
      QStringLiteral(R"(=== (?:CRASH LOG|UI ERROR) [0-9T:\-\\.Z]+ ===[\s\S]*?(?=\n=== (?:CRASH LOG|UI ERROR) |\z))"));
  QStringList blocks;
  auto it = block.globalMatch(text);
  while (it.hasNext()) {
    const QString b = it.next().captured(0).trimmed();
    if (!b.isEmpty()) blocks << b;
  }
  return blocks;
}

// The optional Z matters: parseIsoLocalMicros() takes a time without it as local already and
// converts one with it, so both kinds of header compare with the same clock.
std::optional<qint64> crashBlockTimestamp(const QString& block) {
  static const QRegularExpression header(QStringLiteral(R"(=== (?:CRASH LOG|UI ERROR) ([0-9T:\-.]+Z?))"));
  const auto m = header.match(block);
  if (!m.hasMatch()) return std::nullopt;
  return parseIsoLocalMicros(m.captured(1));
}

// Leaves out the header, which holds the time, and the repeat marker, which changes with each
// merge. What remains is equal for two occurrences of one error, and a merged block still matches
// a fresh one.
QString crashBlockSignature(const QString& block) {
  QStringList lines;
  for (const QString& line : block.trimmed().split(u'\n')) {
    if (line.startsWith(QLatin1String("=== ")) || line.startsWith(kRepeatPrefix)) continue;
    QString l = line;
    while (!l.isEmpty() && l.back().isSpace()) l.chop(1);
    lines << l;
  }
  return lines.join(u'\n').trimmed();
}

// Picks the first line that says something about the error, passing over headers, rulers, stack
// frames and the introduction. In a crash block that is the "Error: ..." line. If nothing else is
// left, the first "#0" frame serves, and after that a fixed text.
QString crashBlockSummary(const QString& block) {
  bool preamble = false;
  std::optional<QString> fallback;
  for (const QString& raw : block.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1String("===")) || line.startsWith(QStringLiteral("══"))) continue;
    if (preamble) {
      // An introduction may wrap over several lines; it ends with the line that closes in a colon,
      // and the message follows. One that ends in a colon on its first line never sets the flag.
      if (line.endsWith(u':')) preamble = false;
      continue;
    }
    if (line.startsWith(QLatin1String("The following"))) {
      if (!line.endsWith(u':')) preamble = true;
      continue;
    }
    if (line.startsWith(QLatin1String("#0")) && !fallback) fallback = line;
    if (line.startsWith(kErrorDetailsTextForm) || line == QLatin1String("StackTrace:") ||
        line.startsWith(kRepeatPrefix) || line.startsWith(u'#'))
      continue;
    return line.size() > 160 ? line.left(160) + QStringLiteral("…") : line;
  }
  return fallback.value_or(QStringLiteral("UI ERROR"));
}

bool isNetworkException(const QString& e) {
  return containsAny(e, {"socketexception", "httpexception", "handshakeexception", "failed host lookup",
                         "connection closed", "connection reset", "connection refused", "connection timed out",
                         "software caused connection abort", "network is unreachable", "no internet connection",
                         "tlsexception", "timeoutexception"});
}

// A network failure alone is not enough: the library or the stack must also point to image
// loading, so that other failed requests are still saved as errors.
bool isImageLoadNetworkError(const QString& e, const QString& stack, const QString& library) {
  return isNetworkException(e) && (library == QLatin1String("image resource service") ||
                                   containsAny(stack, {"image_stream", "NetworkImage", "network_image_loader"}));
}

bool isEmptyImageUrlError(const QString& e, const QString& stack) {
  return e.contains(QLatin1String("no host specified in uri"), Qt::CaseInsensitive) &&
         containsAny(stack, {"network_image_loader", "NetworkImage", "image_provider", "decoration_image"});
}

bool isMissingPluginOnDesktop(const QString& e) { return e.contains(QLatin1String("MissingPluginException")); }

// The flag's name must be in the error itself, while the tracker's name may be in either the error
// or the stack.
bool isMouseTrackerReentrancyAssert(const QString& e, const QString& stack) {
  if (!e.contains(QLatin1String("_debugDuringDeviceUpdate"))) return false;
  return e.contains(QLatin1String("mouse_tracker")) || stack.contains(QLatin1String("mouse_tracker"));
}

// The layout message is a common one, so both sorting functions must also be in the stack before
// the error is taken for this case.
bool isSelectionSortLayoutError(const QString& e, const QString& stack) {
  const bool notLaidOut = e.contains(QLatin1String("RenderBox was not laid out")) || e.contains(QLatin1String("hasSize"));
  return notLaidOut && stack.contains(QLatin1String("_compareScreenOrder")) &&
         stack.contains(QLatin1String("_flushAdditions"));
}

bool isJanusTransactionTimeout(const QString& e, const QString& stack) {
  return e.contains(QLatin1String("TimeoutException")) &&
         containsAny(stack, {"janus_transport", "janus_plugin_handle", "janus_client"});
}

namespace {

// The jobs of the crash files' worker. Each catches its own failures.

void appendBlock(const QString& folder, const QString& block) {
  // The file is appended to first and the last-crash file replaced after it. If the append cannot
  // open its file, the exception skips the second step and the previous last crash stays.
  try {
    QDir().mkpath(folder);
    QFile file(folder + u'/' + CrashLogger::kCrashFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) throw FileWriteError(file.errorString());
    file.write(block.toUtf8());
    file.flush();
    file.close();
    AtomicFileWriter::writeNow(folder + u'/' + CrashLogger::kLastCrashFile, block.trimmed().toUtf8());
  } catch (const std::exception& e) {
    console(QStringLiteral("Failed to save crash log: ") + QString::fromUtf8(e.what()));
  }
}

// The last-crash file is preferred; when it is missing or blank, the last block of the whole file
// is used, which is the newest because blocks are appended.
std::optional<QString> readLastBlock(const QString& folder) {
  try {
    if (auto last = readText(folder + u'/' + CrashLogger::kLastCrashFile); last && !last->trimmed().isEmpty()) {
      return last->trimmed();
    }
    if (auto all = readText(folder + u'/' + CrashLogger::kCrashFile)) {
      const QStringList blocks = splitCrashBlocks(*all);
      if (!blocks.isEmpty()) return blocks.last();
    }
  } catch (const std::exception& e) {
    console(QStringLiteral("[CrashLogger] readLastCrashLog: ") + QString::fromUtf8(e.what()));
  }
  return std::nullopt;
}

// A blank file gives the same result as a missing one, so callers have a single case for "nothing
// saved".
std::optional<QString> readWholeFile(const QString& folder) {
  try {
    auto all = readText(folder + u'/' + CrashLogger::kCrashFile);
    if (all && !all->trimmed().isEmpty()) return all;
  } catch (const std::exception& e) {
    console(QStringLiteral("[CrashLogger] readCrashLog: ") + QString::fromUtf8(e.what()));
  }
  return std::nullopt;
}

// Keeps the first block of each signature and counts the later ones in its marker. For example,
// three equal recent blocks become one with a count of 2 and the time of the third. The file is
// left alone when nothing would be dropped or merged.
void rotateFile(const QString& folder, qint64 now) {
  const QString path = folder + u'/' + CrashLogger::kCrashFile;
  try {
    const auto text = readText(path);
    if (!text) return;
    const QStringList blocks = splitCrashBlocks(*text);
    struct Group {
      QString block;
      int count = 0;
      QString latest;
    };
    // The map sorts by signature, so this list is what keeps the blocks in the order of their
    // first appearance.
    QList<QString> order;
    std::map<QString, Group> groups;
    int kept = 0;
    for (const QString& block : blocks) {
      const auto time = crashBlockTimestamp(block);
      if (tooOld(time, now)) continue;
      const QString signature = crashBlockSignature(block);
      auto it = groups.find(signature);
      if (it == groups.end()) {
        // The count starts from a marker left by an earlier rotation: a block marked 3 that meets
        // one more equal block is written back with 4.
        groups[signature] = Group{block, repeatCount(block), {}};
        order << signature;
        ++kept;
        continue;
      }
      it->second.count += 1;
      it->second.latest = formatLocalMicros(*time);
    }
    // Equal numbers mean that no block was too old and none was a repeat. This also covers a file
    // with no recognizable block, which is therefore kept and not removed by the next check.
    if (kept == blocks.size()) return;
    if (kept == 0) {
      QFile::remove(path);
      return;
    }
    QStringList out;
    for (const QString& signature : order) {
      const Group& g = groups[signature];
      // Without a new repeat the block goes back as it was, with any marker it already had.
      if (g.latest.isEmpty()) {
        out << g.block;
      } else {
        out << withoutRepeatMarker(g.block) + u'\n' + kRepeatPrefix + u' ' + QString::number(g.count) +
                   QStringLiteral(", последний ") + g.latest + u']';
      }
    }
    // The line feed in front keeps the shape of an appended block, and the whole text is replaced
    // in one write.
    AtomicFileWriter::writeNow(path, (u'\n' + out.join(QStringLiteral("\n\n")) + u'\n').toUtf8());
  } catch (const std::exception& e) {
    console(QStringLiteral("[CrashLogger] rotate: ") + QString::fromUtf8(e.what()));
  }
}

// Runs fn as a job of the files' worker and waits for it; at once when
// already on that worker.
template <typename F>
std::invoke_result_t<F> onFiles(SerialWorker& files, F fn) {
  // Waiting here for a queued job would never end, because that job could start only after the
  // current one returns.
  if (files.onWorkerThread()) return fn();
  auto done = files.run(std::move(fn));
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    done.waitForFinished();
  } else {
    return done.result();
  }
}

// Blocks are redacted before they are written; doing it again on reading also covers text that was
// already in the file.
std::optional<QString> masked(std::optional<QString> text) {
  if (text) text = redactLogText(*text);
  return text;
}

}  // namespace

CrashLogger::CrashLogger(AppLogger& logger, Clock& clock, std::function<std::optional<QString>()> supportFolder)
    : _logger(logger), _clock(clock), _supportFolder(std::move(supportFolder)), _files(std::make_unique<SerialWorker>()) {}

CrashLogger::~CrashLogger() = default;

// A failure is only reported on the console, because a missing folder must not stop the program;
// later calls that need the folder try again.
void CrashLogger::initCrashLogPath() {
  try {
    _folder = _supportFolder ? _supportFolder() : std::nullopt;
    if (!_folder) console(QStringLiteral("[CrashLogger] initCrashLogPath: no application-support folder"));
  } catch (const std::exception& e) {
    console(QStringLiteral("[CrashLogger] initCrashLogPath: ") + QString::fromUtf8(e.what()));
  }
}

// For reading only: it gives an empty string when no folder can be found, whereas the writing
// methods check _folder and do nothing.
QString CrashLogger::resolvedFolder() {
  if (!_folder) initCrashLogPath();
  if (_folder) return *_folder;
  try {
    return _supportFolder ? _supportFolder().value_or(QString()) : QString();
  } catch (const std::exception& e) {
    console(QStringLiteral("[CrashLogger] support folder: ") + QString::fromUtf8(e.what()));
    return QString();
  }
}

void CrashLogger::logInfo(const QString& text) { _logger.log(QStringLiteral("app"), text); }

// Returns only after the append job has finished, so the block has been handed to the file before
// a crashing program goes on. The folder is copied into the job, which therefore never reads the
// member from the worker's thread.
void CrashLogger::writeCrashSync(const QString& block) {
  if (!_folder) return;
  const QString folder = *_folder;
  onFiles(*_files, [folder, block] { appendBlock(folder, block); });
}

void CrashLogger::saveCrashLog(const QString& error, const QString& stack) {
  const QString time = formatLocalMicros(_logger.nowLocalMicros());
  // The block begins with a line feed because splitCrashBlocks() finds the next block only by a
  // header at the start of a line.
  const QString block = redactLogText(QStringLiteral("\n=== CRASH LOG ") + time + QStringLiteral(" ===\n\nError: ") +
                                      error + QStringLiteral("\n\nStackTrace:\n") + stack + u'\n');
  // The file comes first, so the crash is kept even if the program ends before the log entry is
  // processed.
  writeCrashSync(block);
  _logger.log(QStringLiteral("app"), block.trimmed(), {}, AppLogLevel::error);
}

// Sorts out known harmless errors first: one kind is dropped without a trace, the others leave an
// info line and do not reach the crash file. What remains is written in full once per session.
void CrashLogger::saveUiErrorLog(const UiErrorDetails& d) {
  const QString stack = d.stack.value_or(QString());
  if (isMouseTrackerReentrancyAssert(d.error, stack)) return;
  try {
    if (isImageLoadNetworkError(d.error, stack, d.library) || isEmptyImageUrlError(d.error, stack)) {
      logInfo(QStringLiteral("Network image failed to load or resolve: ") + d.error);
      return;
    }
    if (isSelectionSortLayoutError(d.error, stack)) {
      const bool textDelegate = stack.contains(QLatin1String("SelectableTextContainerDelegate"));
      logInfo(QStringLiteral("Selection sort met a box that was not laid out (benign, toolkit issue 151536): ") +
              d.error + QStringLiteral(" | delegate: ") + (textDelegate ? "text" : "region") +
              QStringLiteral(" | routes above home: ") +
              (debugRoutesAboveFirst ? debugRoutesAboveFirst() : QStringLiteral("none")));
      return;
    }
    if (isMissingPluginOnDesktop(d.error)) {
      logInfo(QStringLiteral("Plugin not implemented on desktop: ") + d.error);
      return;
    }
    QString block = QStringLiteral("\n=== UI ERROR ") + formatLocalMicros(_logger.nowLocalMicros()) +
                    QStringLiteral(" ===\n\n") + d.fullText + QStringLiteral("\n\n");
    if (d.stack) block += QStringLiteral("StackTrace:\n") + *d.stack + u'\n';
    // Redaction comes before the signature, so the repeats are counted on the same text that goes
    // into the file.
    block = redactLogText(block);
    const QString signature = crashBlockSignature(block);
    // A new signature starts at zero, so the first occurrence gives 1 and is saved, the second
    // gives 2 and leaves a short notice, and from the third on nothing is logged.
    const int seen = ++_sessionRepeats[signature];
    if (seen == 1) {
      writeCrashSync(block);
      _logger.log(QStringLiteral("app"), (crashBlockSummary(block) + u'\n' + block).trimmed(), {}, AppLogLevel::error);
    } else if (seen == 2) {
      logInfo(QStringLiteral("Повтор UI ERROR «") + crashBlockSummary(block) +
              QStringLiteral("» — дальше в этой сессии не логируем"));
    }
  } catch (const std::exception& e) {
    console(QStringLiteral("[CrashLogger] saveUiErrorLog: ") + QString::fromUtf8(e.what()));
  }
}

// Reading is a job of the same worker as writing, so it cannot meet a half-finished append or
// rewrite.
std::optional<QString> CrashLogger::readLastCrashLog() {
  const QString folder = resolvedFolder();
  return masked(onFiles(*_files, [folder] { return readLastBlock(folder); }));
}

std::optional<QString> CrashLogger::readCrashLog() {
  const QString folder = resolvedFolder();
  return masked(onFiles(*_files, [folder] { return readWholeFile(folder); }));
}

// now is in local microseconds, like the times read from the headers; an epoch time would shift
// the age limit by the zone's offset.
void CrashLogger::rotate(qint64 now) {
  if (!_folder) initCrashLogPath();
  if (!_folder) return;
  const QString folder = *_folder;
  onFiles(*_files, [folder, now] { rotateFile(folder, now); });
}

QCoro::Task<> CrashLogger::loadCrashLogsIntoBuffer() {
  // Taken once, before the wait, so that rotation and the filter below judge age by the same
  // moment.
  const qint64 now = _logger.nowLocalMicros();
  if (!_folder) initCrashLogPath();
  // Rotation and reading are one job of the files' worker (a crash saved
  // meanwhile is appended after the rewrite); the entries are made here.
  const std::optional<QString> rotated = _folder;
  // Reading may still find a folder when the copy above is empty; the job then reads without
  // rotating.
  const QString folder = resolvedFolder();
  QFuture<std::optional<QString>> read = _files->run([rotated, folder, now] {
    if (rotated) rotateFile(*rotated, now);
    return readWholeFile(folder);
  });
  const std::optional<QString> fileText = co_await read;
  const std::optional<QString> text = masked(fileText);
  if (!text) co_return;
  try {
    QList<QString> order;
    std::map<QString, QStringList> groups;
    for (const QString& block : splitCrashBlocks(*text)) {
      // Age and repeats are checked again here because rotation may have been skipped or have
      // failed, which leaves the file as it was.
      if (tooOld(crashBlockTimestamp(block), now)) continue;
      const QString signature = crashBlockSignature(block);
      if (!groups.count(signature)) order << signature;
      groups[signature] << block;
    }
    for (const QString& signature : order) {
      const QStringList& group = groups[signature];
      QString block = group.first();
      const QStringList lines = block.split(u'\n');
      if (lines.size() > kMaxLoggedLines) {
        // The cut affects only the log entry, and the note tells how many lines were left out.
        block = lines.mid(0, kMaxLoggedLines).join(u'\n') + QStringLiteral("\n… (+") +
                QString::number(lines.size() - kMaxLoggedLines) +
                QStringLiteral(" строк стека, полный текст в crash_log.txt)");
      }
      // The marker counts repeats after the first occurrence, so the blocks themselves are added:
      // one block marked 3 gives 4 and is shown as "×4", while a single unmarked block gives 1 and
      // gets no suffix.
      const int total = repeatCount(group.first()) + int(group.size());
      QString text = crashBlockSummary(group.first());
      if (total >= 2) text += QStringLiteral(" ×") + QString::number(total);
      text += u'\n' + block;
      _logger.log(QStringLiteral("app"), text.trimmed(), {}, AppLogLevel::error);
    }
  } catch (const std::exception& e) {
    console(QStringLiteral("[CrashLogger] loadCrashLogsIntoBuffer: ") + QString::fromUtf8(e.what()));
  }
}

CrashLogger& crashLogger() {
  // Created on first use and never deleted, so the logger stays usable while other static objects
  // are being destroyed at exit.
  static CrashLogger* instance = new CrashLogger(appLogger(), appLogger().clock(), [] {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
  });
  return *instance;
}

}  // namespace app
