/*
 * Stores media in one folder, two files per upload id: the data file "m-<id><ext>" and a JSON
 * sidecar with its content type, extension and optional pixel size. write, writeFromFile and
 * commitPart are the ways in, and they finish the data file before writing the sidecar. read
 * starts from the sidecar, so a data file without one is not found, though it still counts in the
 * total. There is no index in memory; the folder is the whole state. Copying, moving and purging
 * run on worker threads and are awaited, while read, evict and clearAll work on the calling
 * thread.
 */
#include "data/file_transfer/media_persistent_cache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif
#include <nlohmann/json.hpp>
#include <qcorofuture.h>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/file_replace.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/files/file_helpers.h"
#include "data/file_transfer/transfer_support.h"

namespace app {

namespace {

using Json = nlohmann::ordered_json;


// One row of the table below. With prefix set, the type need only start with contentType;
// otherwise it must be equal. So "image/png; x=1" still gives ".png", but "text/csv;
// charset=utf-8" misses its exact row and ends at the "text/" one as ".txt", which is why that row
// has to stay last.
struct TypeExtension {
  bool prefix;
  const char* contentType;
  const char* ext;
};

// Tried top to bottom; the first match wins, ".bin" otherwise.
constexpr TypeExtension kTypeExtensions[] = {
    {true, "image/jpeg", ".jpg"},   {true, "image/png", ".png"},         {true, "image/gif", ".gif"},
    {true, "image/webp", ".webp"},  {true, "image/heic", ".heic"},       {true, "video/mp4", ".mp4"},
    {true, "video/quicktime", ".mov"}, {true, "video/webm", ".webm"},    {true, "video/x-matroska", ".mkv"},
    {true, "video/3gpp", ".3gp"},   {true, "audio/mpeg", ".mp3"},        {true, "audio/mp4", ".m4a"},
    {true, "audio/aac", ".aac"},    {true, "audio/wav", ".wav"},         {true, "audio/ogg", ".ogg"},
    {false, "application/pdf", ".pdf"}, {false, "application/epub+zip", ".epub"}, {false, "application/zip", ".zip"},
    // A JSON data file must not take its sidecar's name.
    {false, "application/json", ".bin"}, {false, "application/xml", ".xml"}, {false, "text/xml", ".xml"},
    {false, "application/msword", ".doc"},
    {false, "application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
    {false, "application/vnd.ms-excel", ".xls"},
    {false, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
    {false, "application/vnd.ms-powerpoint", ".ppt"},
    {false, "application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
    {false, "text/csv", ".csv"},    {false, "text/html", ".html"},       {false, "text/markdown", ".md"},
    {false, "text/rtf", ".rtf"},    {false, "application/rtf", ".rtf"},  {true, "text/", ".txt"},
};

// Accepts a size from a sidecar as a number or as text: 640, 640.7 and "640" all give 640. Zero,
// negative numbers, text that is no int and other JSON types give none.
std::optional<int> positive(const Json& value) {
  if (value.is_number_integer()) {
    const qint64 v = value.get<qint64>();
    return v > 0 ? std::optional<int>(int(v)) : std::nullopt;
  }
  if (value.is_number()) {
    const double v = value.get<double>();
    return v > 0 ? std::optional<int>(int(v)) : std::nullopt;
  }
  if (value.is_string()) {
    bool ok = false;
    const int v = QString::fromStdString(value.get<std::string>()).toInt(&ok);
    return ok && v > 0 ? std::optional<int>(v) : std::nullopt;
  }
  return std::nullopt;
}

// A missing file and one that is not a JSON object both mean no entry. A file that exists but
// cannot be opened throws instead, so callers must be ready to catch.
std::optional<Json> readSidecar(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!file.exists()) return std::nullopt;
    throw std::runtime_error(file.errorString().toStdString());
  }
  const QByteArray text = file.readAll();
  Json json = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

// A size that is unknown or not positive is left out rather than written as 0.
QByteArray sidecarBytes(const QString& contentType, const QString& ext, std::optional<int> width, std::optional<int> height) {
  Json json = Json::object();
  json["contentType"] = contentType.toStdString();
  json["ext"] = ext.toStdString();
  if (width && *width > 0) json["width"] = *width;
  if (height && *height > 0) json["height"] = *height;
  return QByteArray::fromStdString(json.dump());
}

// Puts a data file's bytes on disk before a sidecar names it (below).
void flushData(const QString& file) {
  if (const int error = fileReplaceSteps().flushFile(file.toStdString()); error != 0) {
    throw FileWriteError(
        QStringLiteral("cannot flush %1: %2").arg(file, QString::fromStdString(fileReplaceErrorText(error))));
  }
}

bool copyFile(QString source, QString target) {
  // QFile::copy refuses to overwrite, so an earlier copy has to go first.
  QFile::remove(target);
  if (!QFile::copy(source, target)) return false;
  try {
    flushData(target);
  } catch (const FileWriteError&) {
    // A failed flush counts as a failed copy; writeFromFile then throws and writes no sidecar.
    return false;
  }
  return true;
}

// What moveOnto brings back from the worker thread: the notes, for the caller to log, and the
// original exception, which a QFuture would otherwise wrap in a type of its own.
struct MoveOutcome {
  QStringList notes;
  std::exception_ptr error;
};

// Replaces target by source (a rename, or copy and delete across volumes),
// the source's bytes flushed first.
MoveOutcome moveOnto(QString source, QString target) {
  MoveOutcome outcome;
  try {
    // Comes before the removal, so a failed flush leaves the old target in place.
    flushData(source);
    if (QFileInfo::exists(target)) QFile::remove(target);
    kit::moveFileTo(source, target, [&outcome](const QString& note) { outcome.notes << note; });
  } catch (...) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

// The names that go next to each container "m-<id>.hvf": every other
// "m-<id>." file but the sidecar. Returns how many were deleted and the ids.
struct Purge {
  int deleted = 0;
  QList<qint64> ids;
};

// With m-12.hvf present, m-12.jpg and m-12.5.part are deleted, while m-12.hvf and m-12.json stay.
// The dot after the id keeps m-123.jpg out of it.
Purge deleteHvTwins(const QString& folder) {
  Purge purge;
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  static const QRegularExpression container(QStringLiteral("^m-(\\d+)\\.hvf$"));
  for (const QString& name : names) {
    const QRegularExpressionMatch match = container.match(name);
    if (!match.hasMatch()) continue;
    const QString id = match.captured(1);
    const QRegularExpression twin(QStringLiteral("^m-%1\\.(?!hvf$|json$).+$").arg(id));
    for (const QString& other : names) {
      if (twin.match(other).hasMatch() && QFile::remove(folder + QLatin1Char('/') + other)) ++purge.deleted;
    }
    // Added even when nothing was deleted, because the sidecar may still name a file removed by an
    // earlier run.
    purge.ids << id.toLongLong();
  }
  return purge;
}

#if defined(Q_OS_UNIX)

// One stat per file is the whole cost of the total (a few microseconds each),
// and the stats do not depend on one another: the names are listed once, then
// statted relative to the open folder on a few threads at a time.
qint64 sumOfPlainFileSizes(const QString& folder) {
  DIR* const dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) {
    // A folder that does not exist holds nothing; other errors are thrown so that they are not
    // mistaken for an empty cache.
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    throw std::system_error(errno, std::generic_category(), "cannot list " + folder.toStdString());
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, &::closedir);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; errno tells them apart only if it was
  // cleared beforehand.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Links and folders are not counted; a file system that does not give
    // the type leaves it to the stat.
    if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) names.emplace_back(entry->d_name);
  }
  if (errno != 0) throw std::system_error(errno, std::generic_category(), "cannot list " + folder.toStdString());

  // The descriptor belongs to dir and is valid until that is closed, which happens after the
  // helpers below have finished.
  const int fd = ::dirfd(dir);
  constexpr size_t kNamesPerThread = 2000;
  // One thread per full 2000 names, at least one and at most eight or the number of cores: 5000
  // names give two threads, 500 give one. The inner clamp also covers hardware_concurrency
  // returning 0 for unknown.
  const size_t threads =
      std::clamp<size_t>(names.size() / kNamesPerThread, 1, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  // Rounded up so that no name is left over: 4001 names on two threads give slices of 2001 and
  // 2000.
  const size_t slice = (names.size() + threads - 1) / threads;
  std::vector<qint64> sums(threads, 0);
  auto sumSlice = [&](size_t k) {
    const size_t end = std::min(names.size(), (k + 1) * slice);
    qint64 sum = 0;
    for (size_t i = k * slice; i < end; ++i) {
      struct stat st {};
      // A file whose size cannot be read (gone meanwhile) is skipped.
      if (::fstatat(fd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) sum += st.st_size;
    }
    // Each slice has its own slot, written once, so the threads need no lock.
    sums[k] = sum;
  };
  {
    // The block's end joins the helpers, so the sums are complete before they are added up below.
    std::vector<std::jthread> helpers;
    // Slice 0 is kept for the calling thread. k lives outside the try so that the handler knows
    // which slice failed to get a thread and carries on from there.
    size_t k = 1;
    try {
      for (; k < threads; ++k) helpers.emplace_back(sumSlice, k);
    } catch (const std::system_error&) {
      // No thread to be had: the slices left are summed here.
      for (; k < threads; ++k) sumSlice(k);
    }
    sumSlice(0);
  }
  return std::accumulate(sums.begin(), sums.end(), qint64(0));
}

#else

qint64 sumOfPlainFileSizes(const QString& folder) {
  namespace fs = std::filesystem;
  const fs::path path = folder.toStdU16String();
  std::error_code missing;
  // A missing folder counts as 0 here too; a folder that cannot be listed makes the iterator
  // throw.
  if (!fs::is_directory(path, missing)) return 0;
  qint64 total = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
    std::error_code error;
    // is_regular_file follows links, so links have to be excluded separately.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    const std::uintmax_t size = entry.file_size(error);
    if (!error) total += qint64(size);  // a size that cannot be read is skipped
  }
  return total;
}

#endif

}  // namespace

namespace {

// The name's extension (as written) when its last component supplies a plain,
// non-program one, else the content type's.
QString fileExtension(const QString& contentType, const QString& fileName, bool keepNameCase) {
  // Both kinds of slash are looked for, as the name may come from another system.
  const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  const QString last = fileName.mid(slash + 1);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  // A dot at the very start or end gives no extension, so ".profile" and "notes." fall through to
  // the content type.
  if (dot > 0 && dot < last.size() - 1) {
    static const QRegularExpression plain(QStringLiteral("^\\.[a-z0-9]{1,10}$"));
    const QString ext = last.mid(dot);
    const QString lower = ext.toLower();
    // ".json" would collide with the sidecar and ".part" with an unfinished download. Refused
    // extensions are not an error; the content type decides instead.
    if (plain.match(lower).hasMatch() && lower != u".json" && lower != u".part" && !kit::isProgramExtension(lower))
      return keepNameCase ? ext : lower;
  }
  for (const TypeExtension& row : kTypeExtensions) {
    const QLatin1String type(row.contentType);
    if (row.prefix ? contentType.startsWith(type) : contentType == type) return QString::fromLatin1(row.ext);
  }
  return QStringLiteral(".bin");
}

}  // namespace

// Lower-cased for the stored name: "photo.JPG" gives ".jpg", and "archive.tar.gz" gives ".gz".
QString MediaPersistentCache::extension(const QString& contentType, const QString& fileName) {
  return fileExtension(contentType, fileName, false);
}

// Same choice, but the name's own spelling survives, so "photo.JPG" gives ".JPG".
QString MediaPersistentCache::temporaryFileExtension(const QString& contentType, const QString& fileName) {
  return fileExtension(contentType, fileName, true);
}

// The extension brings its own dot: 42 and ".jpg" make "m-42.jpg".
QString MediaPersistentCache::dataName(qint64 uploadId, const QString& ext) {
  return QStringLiteral("m-%1%2").arg(uploadId).arg(ext);
}

QString MediaPersistentCache::sidecarName(qint64 uploadId) { return QStringLiteral("m-%1.json").arg(uploadId); }

// False without a configured folder. A folder that already exists counts as success.
bool MediaPersistentCache::ensureFolder() const { return !_folder.isEmpty() && QDir().mkpath(_folder); }

// A sidecar is written only once its data file is on disk, and replaced
// atomically without a flush of its own: a power cut can lose it or leave it
// unreadable (the entry is then fetched again), but it never names a data
// file whose bytes are not on disk.
QCoro::Task<> MediaPersistentCache::writeSidecar(QString path, QString contentType, QString ext,
                                                 std::optional<int> width, std::optional<int> height) {
  QCoro::Task<> writing = AtomicFileWriter::shared().write(path, sidecarBytes(contentType, ext, width, height),
                                                           AtomicFileWriter::Durability::replacedOnly);
  co_await std::move(writing);
}

QCoro::Task<CachedMediaFile> MediaPersistentCache::write(QByteArray bytes, QString contentType, std::optional<int> width,
                                                         std::optional<int> height, QString fileName, qint64 uploadId) {
  if (!ensureFolder()) throw FileWriteError(QStringLiteral("cannot create ") + _folder);
  const QString ext = extension(contentType, fileName);
  const QString target = path(dataName(uploadId, ext));
  const QString sidecar = path(sidecarName(uploadId));
  QCoro::Task<> writing = AtomicFileWriter::shared().write(target, std::move(bytes));
  // If writing the data throws, the sidecar below is not written.
  co_await std::move(writing);
  QCoro::Task<> side = writeSidecar(sidecar, contentType, ext, width, height);
  co_await std::move(side);
  co_return CachedMediaFile{target, contentType, width, height};
}

// The source is copied and left where it is; commitPart is the variant that uses it up. The copy
// runs on a worker thread because a large file would block the caller.
QCoro::Task<CachedMediaFile> MediaPersistentCache::writeFromFile(QString source, QString contentType,
                                                                 std::optional<int> width, std::optional<int> height,
                                                                 QString fileName, qint64 uploadId) {
  if (!ensureFolder()) throw FileWriteError(QStringLiteral("cannot create ") + _folder);
  const QString ext = extension(contentType, fileName);
  const QString target = path(dataName(uploadId, ext));
  const QString sidecar = path(sidecarName(uploadId));
  QFuture<bool> copying = QtConcurrent::run(&copyFile, source, target);
  const bool copied = co_await copying;
  if (!copied) throw FileWriteError(QStringLiteral("cannot copy into ") + target);
  QCoro::Task<> side = writeSidecar(sidecar, contentType, ext, width, height);
  co_await std::move(side);
  co_return CachedMediaFile{target, contentType, width, height};
}

// Names the file a download should stream into, without creating it. Job 3 of upload 12 gets
// "m-12.3.part", and leftovers such as "m-12.part" or "m-12.1.part" are deleted. That would hit
// another running load of the same upload too, so a caller must not start two at once.
QString MediaPersistentCache::partFile(qint64 uploadId, quint64 job) {
  ensureFolder();
  // Left by a run that ended mid-download, or by a load that was dropped.
  const QRegularExpression older(QStringLiteral("^m-%1(\\.\\d+)?\\.part$").arg(uploadId));
  // The wildcard also finds "m-123.part" when asked for 12; the expression sorts such names out.
  for (const QString& name : QDir(_folder).entryList({QStringLiteral("m-%1*.part").arg(uploadId)}, QDir::Files))
    if (older.match(name).hasMatch()) QFile::remove(path(name));
  return path(QStringLiteral("m-%1.%2.part").arg(uploadId).arg(job));
}

// The last step for a file from partFile: moves it to its final name and then writes the sidecar
// that makes it visible to read.
QCoro::Task<CachedMediaFile> MediaPersistentCache::commitPart(QString partFile, QString contentType,
                                                              std::optional<int> width, std::optional<int> height,
                                                              QString fileName, qint64 uploadId) {
  const QString ext = extension(contentType, fileName);
  const QString target = path(dataName(uploadId, ext));
  const QString sidecar = path(sidecarName(uploadId));
  QFuture<MoveOutcome> moving = QtConcurrent::run(&moveOnto, partFile, target);
  const MoveOutcome moved = co_await moving;
  for (const QString& note : moved.notes)
    appLog(LogLabel::media, QStringLiteral("commitPart"), QStringLiteral("uploadId=%1 ").arg(uploadId) + note);
  // Thrown after the notes are logged, so a failed move still leaves its trace, and before the
  // sidecar, so no entry is announced for it.
  if (moved.error) std::rethrow_exception(moved.error);
  QCoro::Task<> side = writeSidecar(sidecar, contentType, ext, width, height);
  co_await std::move(side);
  co_return CachedMediaFile{target, contentType, width, height};
}

// Returns none for a missing or damaged entry and does not throw for one, so the caller can treat
// every such case as not cached. Width and height are judged separately; one may be present
// without the other.
std::optional<CachedMediaFile> MediaPersistentCache::read(qint64 uploadId) const {
  try {
    const std::optional<Json> sidecar = readSidecar(path(sidecarName(uploadId)));
    if (!sidecar) return std::nullopt;
    auto text = [&sidecar](const char* key) -> std::optional<QString> {
      const auto it = sidecar->find(key);
      if (it == sidecar->end()) return std::nullopt;
      return QString::fromStdString(it->get<std::string>());  // another type fails the read
    };
    const std::optional<QString> contentType = text("contentType");
    const std::optional<QString> ext = text("ext");
    const auto w = sidecar->find("width");
    const auto h = sidecar->find("height");
    // Without an "ext" key the data file is expected under ".bin", the table's own fallback.
    const QString data = path(QStringLiteral("m-%1").arg(uploadId) + ext.value_or(QStringLiteral(".bin")));
    // The sidecar can outlive its data file, so the file is checked before its path is handed out.
    if (!QFileInfo(data).isFile()) return std::nullopt;
    return CachedMediaFile{data, contentType.value_or(kOctetStreamType), w == sidecar->end() ? std::nullopt : positive(*w),
                           h == sidecar->end() ? std::nullopt : positive(*h)};
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[MediaPersistentCache] read(%1) failed: %2").arg(uploadId).arg(QString::fromUtf8(e.what())));
    return std::nullopt;
  }
}

// Adds the pixel size, once known, to an existing sidecar; without one nothing is created. The
// other keys are kept, because the parsed object is written back whole.
void MediaPersistentCache::updateNaturalSize(qint64 uploadId, int width, int height) {
  if (width <= 0 || height <= 0) return;
  try {
    std::optional<Json> sidecar = readSidecar(path(sidecarName(uploadId)));
    if (!sidecar) return;
    const auto w = sidecar->find("width");
    const auto h = sidecar->find("height");
    // An unchanged size costs no write.
    if (w != sidecar->end() && h != sidecar->end() && *w == width && *h == height) return;
    (*sidecar)["width"] = width;
    (*sidecar)["height"] = height;
    // The write is not awaited, so a read right after this call may still see the old size.
    fireAndForget(AtomicFileWriter::shared().write(path(sidecarName(uploadId)), QByteArray::fromStdString(sidecar->dump()),
                                                   AtomicFileWriter::Durability::replacedOnly),
                  QStringLiteral("MediaPersistentCache.updateNaturalSize"));
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[MediaPersistentCache] updateNaturalSize(%1) failed: %2").arg(uploadId).arg(QString::fromUtf8(e.what())));
  }
}

// The sidecar decides whether there is an entry at all; without it this returns and leaves other
// files alone.
void MediaPersistentCache::evict(qint64 uploadId) {
  const QString side = path(sidecarName(uploadId));
  if (!QFile::exists(side)) return;
  std::optional<QString> ext;
  try {
    const std::optional<Json> sidecar = readSidecar(side);
    if (sidecar && sidecar->contains("ext") && (*sidecar)["ext"].is_string()) {
      // Must be read before the sidecar is deleted, since nothing else tells the data file's name.
      ext = QString::fromStdString((*sidecar)["ext"].get<std::string>());
    }
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[MediaPersistentCache] evict(%1) failed: %2").arg(uploadId).arg(QString::fromUtf8(e.what())));
  }
  // The sidecar goes first, even when it could not be read. If the run ends between the two
  // removals, a data file is left that no entry names, rather than an entry without data.
  QFile::remove(side);
  if (ext) QFile::remove(path(QStringLiteral("m-%1").arg(uploadId) + *ext));
}

// Adds up the plain files directly in the folder, sidecars and unfinished parts included. A
// failure also gives 0, so 0 does not prove that the folder is empty.
qint64 MediaPersistentCache::totalSizeBytes() const {
  try {
    return sumOfPlainFileSizes(_folder);
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[MediaPersistentCache] totalSize failed: %1").arg(QString::fromUtf8(e.what())));
    return 0;
  }
}

QCoro::Task<qint64> MediaPersistentCache::totalSizeBytesOnWorker() const {
  // The worker gets a copy made from the folder alone, so this object may be destroyed while the
  // files are being measured.
  const MediaPersistentCache cache(_folder);
  QFuture<qint64> measuring = QtConcurrent::run([cache] { return cache.totalSizeBytes(); });
  const qint64 size = co_await measuring;
  co_return size;
}

// Empties the folder but keeps the folder itself. An entry that cannot be removed does not stop
// the others and is not reported.
void MediaPersistentCache::clearAll() {
  QDir dir(_folder);
  if (!dir.exists()) return;
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // An empty list can also mean that the folder could not be listed; reporting that as cleared
  // would be wrong, so it throws.
  if (entries.isEmpty() && !dir.isReadable()) {
    const QString error = QStringLiteral("cannot list ") + _folder;
    printConsoleLine(QStringLiteral("[MediaPersistentCache] clearAll failed: ") + error);
    throw FileWriteError(error);
  }
  for (const QFileInfo& entry : entries) {
    // A link to a folder is removed as a link; following it would delete files outside the cache.
    if (entry.isDir() && !entry.isSymLink()) {
      QDir(entry.absoluteFilePath()).removeRecursively();
    } else {
      QFile::remove(entry.absoluteFilePath());
    }
  }
}

// Deletes the files next to each ".hvf" container, then corrects the sidecars that still name one
// of them. Failures are printed and not passed on.
QCoro::Task<> MediaPersistentCache::purgeHvPlaintextTwins() {
  const QString folder = _folder;
  try {
    if (!QFileInfo(folder).isDir()) co_return;
    QFuture<Purge> purging = QtConcurrent::run(&deleteHvTwins, folder);
    const Purge purge = co_await purging;
    for (const qint64 id : purge.ids) {
      const QString side = folder + QLatin1Char('/') + sidecarName(id);
      // Caught per id, so one bad sidecar does not keep the rest from being corrected.
      try {
        const std::optional<Json> sidecar = readSidecar(side);
        if (!sidecar) continue;
        const auto ext = sidecar->find("ext");
        // Already names the container, so its type and size are left as they are.
        if (ext != sidecar->end() && *ext == ".hvf") continue;
        // A sidecar with ".jpg" would now point to a deleted file and read would find nothing.
        // Rewritten, it leads to the container, with a neutral type and without the old pixel
        // size.
        QCoro::Task<> rewriting = writeSidecar(side, kOctetStreamType, QStringLiteral(".hvf"), std::nullopt, std::nullopt);
        co_await std::move(rewriting);
      } catch (const std::exception&) {
        // A sidecar that cannot be rewritten keeps its old text.
      }
    }
    if (purge.deleted > 0) printConsoleLine(QStringLiteral("[MediaPersistentCache] purged %1 HV plaintext twin(s)").arg(purge.deleted));
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[MediaPersistentCache] purgeHvPlaintextTwins failed: %1").arg(QString::fromUtf8(e.what())));
  }
}

}  // namespace app
