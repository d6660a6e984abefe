// The standard message and method codecs: the first byte picks the reader
// (message, method call, reply envelope), the rest is its input. A refusal is
// a CodecError; whatever is read is written again and must read back the same.
#include <cstddef>
#include <cstdint>

#include "engine/standard_codec.h"
#include "fuzz_check.h"

using namespace engine;

namespace {

void message(const uint8_t* data, size_t size) {
  EncodableValue value;
  try {
    value = StandardMessageCodec::Decode(data, size);
  } catch (const CodecError&) {
    return;
  }
  // Compared as bytes: a NaN is not equal to itself.
  const auto written = StandardMessageCodec::Encode(value);
  FUZZ_CHECK(StandardMessageCodec::Encode(StandardMessageCodec::Decode(written)) == written);
}

void methodCall(const uint8_t* data, size_t size) {
  MethodCall call;
  try {
    call = StandardMethodCodec::DecodeMethodCall(data, size);
  } catch (const CodecError&) {
    return;
  }
  const auto written = StandardMethodCodec::EncodeMethodCall(call);
  const MethodCall again = StandardMethodCodec::DecodeMethodCall(written.data(), written.size());
  FUZZ_CHECK(again.method == call.method);
  FUZZ_CHECK(StandardMessageCodec::Encode(again.arguments) == StandardMessageCodec::Encode(call.arguments));
}

void envelope(const uint8_t* data, size_t size) {
  MethodEnvelope read;
  try {
    read = StandardMethodCodec::DecodeEnvelope(data, size);
  } catch (const CodecError&) {
    return;
  }
  std::vector<uint8_t> written;
  switch (read.kind) {
    case MethodEnvelope::Kind::success: written = StandardMethodCodec::EncodeSuccessEnvelope(read.value); break;
    case MethodEnvelope::Kind::error:
      written = StandardMethodCodec::EncodeErrorEnvelope(read.errorCode, read.errorMessage, read.value);
      break;
    case MethodEnvelope::Kind::notImplemented: break;
  }
  const MethodEnvelope again = StandardMethodCodec::DecodeEnvelope(written.data(), written.size());
  FUZZ_CHECK(again.kind == read.kind);
  FUZZ_CHECK(again.errorCode == read.errorCode);
  FUZZ_CHECK(again.errorMessage == read.errorMessage);
  FUZZ_CHECK(StandardMessageCodec::Encode(again.value) == StandardMessageCodec::Encode(read.value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t reader = data[0] % 3;
  ++data;
  --size;
  if (reader == 0) message(data, size);
  else if (reader == 1) methodCall(data, size);
  else envelope(data, size);
  return 0;
}
