// The message meta readers (file, reply, location, contact, forward, server
// notice): they never throw, whatever does not fit gives none. A meta they
// read is built again by its builder; that text must read back to a meta that
// builds the same text.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "models/message_meta.h"

using namespace app;

namespace {

template <class Meta, class Build>
void buildsBack(const std::optional<Meta>& read, Build build) {
  if (!read) return;
  const QString built = build(*read);
  const auto again = Meta::tryParse(built);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(build(*again) == built);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<QString> meta = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  buildsBack(FileMessageMeta::tryParse(meta), [](const FileMessageMeta& m) {
    return FileMessageMeta::buildOptimisticMetaJson(m.contentType, m.durationMs, m.filename, m.filesize, m.height,
                                                    m.localPath, m.width);
  });
  buildsBack(ReplyMessageMeta::tryParse(meta),
             [](const ReplyMessageMeta& m) { return ReplyMessageMeta::buildMetaJson(m.messageDate, m.messageId); });
  buildsBack(LocationMessageMeta::tryParse(meta), [](const LocationMessageMeta& m) {
    return LocationMessageMeta::buildMetaJson(m.accuracy, m.latitude, m.longitude, m.name.value_or(QString()));
  });
  buildsBack(ContactMessageMeta::tryParse(meta),
             [](const ContactMessageMeta& m) { return ContactMessageMeta::buildMetaJson(m.userName); });
  (void)ForwardMessageMeta::tryParse(meta);
  (void)SystemMessageMeta::tryParse(meta);
  (void)readDeclaredMetaType(meta);
  (void)isNonTextMessageContent(meta, QStringLiteral("file"));

  // The sender's local facts put into a server's meta still read as file meta
  // when the server's did.
  const QString injected = FileMessageMeta::injectLocalPathIntoServerMeta(*meta, QStringLiteral("/tmp/a.mp4"), 1500, 4, 3);
  if (FileMessageMeta::tryParse(meta)) FUZZ_CHECK(FileMessageMeta::tryParse(injected).has_value());
  return 0;
}
