// The message cache file reader: it never throws; a file it cannot read as a
// whole is unreadable, an entry it cannot read is dropped and counted. Its
// messages read as the reader reads each entry whole (they read most of
// their fields only when asked). What it reads is written again; that file
// must read back, with nothing dropped, to messages that write the same file.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <simdjson.h>

#include "data/app_repository/app_repository.h"
#include "fuzz_check.h"
#include "models/simd_json_node.h"

using namespace app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const MessagesFileContent read = AppRepository::decodeMessages(bytes);
  FUZZ_CHECK(read.droppedEntries >= 0);
  FUZZ_CHECK(read.messages.has_value());
  if (read.unreadable) {
    FUZZ_CHECK(read.messages->isEmpty());
    return 0;
  }
  // Each entry read whole, as a reference.
  simdjson::dom::parser parser;
  simdjson::dom::array entries;
  if (parser.parse(bytes.constData(), size_t(bytes.size())).get_array().get(entries) == simdjson::SUCCESS) {
    qsizetype next = 0;
    for (simdjson::dom::element entry : entries) {
      if (!entry.is_object()) continue;
      try {
        const ChatMessage whole = readChatMessage(SimdJsonNode(entry));
        FUZZ_CHECK(next < read.messages->size());
        FUZZ_CHECK(read.messages->at(next++).toJson() == whole.toJson());
      } catch (const JsonReadError&) {
      }
    }
    FUZZ_CHECK(next == read.messages->size());
  }
  const QByteArray written = AppRepository::encodeMessages(MessageCache::fromFlat(*read.messages));
  const MessagesFileContent again = AppRepository::decodeMessages(written);
  FUZZ_CHECK(again.messages && !again.unreadable && again.droppedEntries == 0);
  FUZZ_CHECK(again.messages->size() == read.messages->size());
  FUZZ_CHECK(AppRepository::encodeMessages(MessageCache::fromFlat(*again.messages)) == written);
  return 0;
}
