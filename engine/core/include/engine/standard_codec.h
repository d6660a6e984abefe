#pragma once
// The binary standard message codec and the method codec built on it.
//
// Value encoding: one type byte, then the payload. Sizes use 1 byte below 254,
// else 254 + uint16 or 255 + uint32 (little endian); larger sizes are refused.
// Numeric lists and doubles are aligned to their element size from the start
// of the message.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

namespace engine {

class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StandardMessageCodec {
 public:
  static std::vector<uint8_t> Encode(const EncodableValue& value);
  // Throws CodecError on malformed or truncated input.
  static EncodableValue Decode(const uint8_t* data, size_t size);
  static EncodableValue Decode(const std::vector<uint8_t>& bytes) { return Decode(bytes.data(), bytes.size()); }
  // Appends a size in the codec's form; throws CodecError for 4 GiB or more,
  // which the form cannot hold.
  static void WriteSize(std::vector<uint8_t>& out, size_t n);
};

struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

// The answer to a method call: success with a value, an error, or not implemented
// (an empty envelope).
struct MethodEnvelope {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::notImplemented;
  EncodableValue value;  // success value, or error details
  std::string errorCode;
  std::string errorMessage;
};

class StandardMethodCodec {
 public:
  static std::vector<uint8_t> EncodeMethodCall(const MethodCall& call);
  static MethodCall DecodeMethodCall(const uint8_t* data, size_t size);
  static std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& value);
  static std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                                  const EncodableValue& details = {});
  // An empty message decodes as not implemented.
  static MethodEnvelope DecodeEnvelope(const uint8_t* data, size_t size);
};

}  // namespace engine
