// The message cache file reader: it never throws; a file it cannot read as a
// whole is unreadable, an entry it cannot read is dropped and counted. What it
// reads is written again; that file must read back, with nothing dropped, to
// messages that write the same file.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "data/app_repository/app_repository.h"
#include "fuzz_check.h"

using namespace app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MessagesFileContent read =
      AppRepository::decodeMessages(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  FUZZ_CHECK(read.droppedEntries >= 0);
  FUZZ_CHECK(read.messages.has_value());
  if (read.unreadable) {
    FUZZ_CHECK(read.messages->isEmpty());
    return 0;
  }
  const QByteArray written = AppRepository::encodeMessages(MessageCache::fromFlat(*read.messages));
  const MessagesFileContent again = AppRepository::decodeMessages(written);
  FUZZ_CHECK(again.messages && !again.unreadable && again.droppedEntries == 0);
  FUZZ_CHECK(again.messages->size() == read.messages->size());
  FUZZ_CHECK(AppRepository::encodeMessages(MessageCache::fromFlat(*again.messages)) == written);
  return 0;
}
