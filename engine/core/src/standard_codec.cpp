/*
 * Turns EncodableValue trees into tagged bytes and back, and builds method calls and reply
 * envelopes on top of that. Writer appends to a byte vector; Reader walks a buffer with a position
 * that never passes its end, and throws CodecError on malformed input. Both must agree on tags,
 * size forms and padding, and padding counts from the start of the whole message. A method call or
 * envelope is therefore written by one Writer and read by one Reader from its first byte on.
 */
#include "engine/standard_codec.h"

#include <cstring>

namespace engine {
namespace {

// These numbers are the tags on the wire, so changing one breaks exchange with any peer that uses
// the old value. Tag 5 is not defined here and is refused as an unknown type.
enum Type : uint8_t {
  kNull = 0, kTrue = 1, kFalse = 2, kInt32 = 3, kInt64 = 4, kFloat64 = 6, kString = 7,
  kUInt8List = 8, kInt32List = 9, kInt64List = 10, kFloat64List = 11, kList = 12, kMap = 13,
  kFloat32List = 14,
};

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  void Byte(uint8_t b) { out_.push_back(b); }
  template <typename T>
  void Raw(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out_.insert(out_.end(), p, p + sizeof(T));  // both targets are little endian
  }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void Size(size_t n) { StandardMessageCodec::WriteSize(out_, n); }
  // Pads with zeros up to the next multiple of a, measured from the start of the output. With 3
  // bytes written and a = 8, five zeros follow.
  void Align(size_t a) {
    while (out_.size() % a != 0) Byte(0);
  }
  template <typename T>
  void List(uint8_t type, const std::vector<T>& items) {
    // The order is tag, count, padding, elements. A list of one double at the start of a message
    // has its tag at 0, its count at 1, six padding bytes and its data at 8, 16 bytes in all.
    Byte(type);
    Size(items.size());
    Align(sizeof(T));
    if (!items.empty()) Bytes(items.data(), items.size() * sizeof(T));
  }

  void Value(const EncodableValue& value) {
    std::visit([this](const auto& v) { Write(v); }, static_cast<const EncodableVariant&>(value));
  }

 private:
  void Write(std::monostate) { Byte(kNull); }
  void Write(bool v) { Byte(v ? kTrue : kFalse); }
  void Write(int32_t v) { Byte(kInt32); Raw(v); }
  void Write(int64_t v) { Byte(kInt64); Raw(v); }
  // Only the double is padded among the single numbers; an int64 follows its tag directly.
  // Reader::Value makes the same distinction.
  void Write(double v) { Byte(kFloat64); Align(8); Raw(v); }
  void Write(const std::string& v) { Byte(kString); Size(v.size()); Bytes(v.data(), v.size()); }
  void Write(const std::vector<uint8_t>& v) { List(kUInt8List, v); }
  void Write(const std::vector<int32_t>& v) { List(kInt32List, v); }
  void Write(const std::vector<int64_t>& v) { List(kInt64List, v); }
  void Write(const std::vector<double>& v) { List(kFloat64List, v); }
  void Write(const std::vector<float>& v) { List(kFloat32List, v); }
  void Write(const EncodableList& v) {
    Byte(kList);
    Size(v.size());
    for (const auto& item : v) Value(item);
  }
  void Write(const EncodableMap& v) {
    Byte(kMap);
    Size(v.size());
    for (const auto& [key, item] : v) {
      Value(key);
      Value(item);
    }
  }

  std::vector<uint8_t>& out_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ == size_; }
  uint8_t Byte() {
    Need(1);
    return data_[pos_++];
  }
  template <typename T>
  T Raw() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  size_t Size() {
    // The first byte is either the size itself or a marker for a wider form. The bytes 254, 44, 1
    // give 44 + 256 = 300.
    uint8_t b = Byte();
    if (b < 254) return b;
    if (b == 254) return Raw<uint16_t>();
    return Raw<uint32_t>();
  }
  void Align(size_t a) {
    // The outer remainder turns a full step into none: at position 3 with a = 8 the pad is 5, at
    // position 8 it is 0 and not 8.
    size_t pad = (a - pos_ % a) % a;
    Need(pad);
    pos_ += pad;
  }
  template <typename T>
  std::vector<T> List() {
    size_t n = Size();
    Align(sizeof(T));
    // Dividing the bytes left avoids the overflow that n * sizeof(T) could have, and the check
    // comes before the vector is allocated, so a false count costs no memory.
    if (n > (size_ - pos_) / sizeof(T)) throw CodecError("truncated list");
    std::vector<T> items(n);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(items.data(), data_ + pos_, n * sizeof(T));
    pos_ += n * sizeof(T);
    return items;
  }

  EncodableValue Value(int depth = 0) {
    // Each level of nesting is a recursive call, so the limit keeps hostile or broken input from
    // exhausting the stack. The outermost value has depth 0, and depth 256 is still accepted.
    if (depth > kMaxDepth) throw CodecError("nesting too deep");
    switch (Byte()) {
      case kNull: return EncodableValue();
      case kTrue: return EncodableValue(true);
      case kFalse: return EncodableValue(false);
      case kInt32: return EncodableValue(Raw<int32_t>());
      case kInt64: return EncodableValue(Raw<int64_t>());
      case kFloat64: Align(8); return EncodableValue(Raw<double>());
      case kString: {
        size_t n = Size();
        Need(n);
        // The string is built from its length, so zero bytes inside it are kept. The bytes are not
        // checked for being valid text.
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return EncodableValue(std::move(s));
      }
      case kUInt8List: return EncodableValue(List<uint8_t>());
      case kInt32List: return EncodableValue(List<int32_t>());
      case kInt64List: return EncodableValue(List<int64_t>());
      case kFloat64List: return EncodableValue(List<double>());
      case kFloat32List: return EncodableValue(List<float>());
      case kList: {
        size_t n = Size();
        Claim(n, "truncated list");
        EncodableList items;
        items.reserve(n);
        owed_ += n;
        for (size_t i = 0; i < n; ++i) {
          // Each element is taken off the debt just before it is read, so a nested list is
          // measured against the elements that still follow. In a list of three, two are owed
          // while the first is read.
          --owed_;
          items.push_back(Value(depth + 1));
        }
        return EncodableValue(std::move(items));
      }
      case kMap: {
        size_t n = Size();
        Claim(2 * n, "truncated map");  // a key and a value per entry
        EncodableMap map;
        owed_ += 2 * n;
        for (size_t i = 0; i < n; ++i) {
          // Key and value are taken off separately, so that the value still counts as owed while
          // its key is read.
          --owed_;
          EncodableValue key = Value(depth + 1);
          --owed_;
          // If a key occurs twice in the message, the later value wins.
          map.insert_or_assign(std::move(key), Value(depth + 1));
        }
        return EncodableValue(std::move(map));
      }
      default: throw CodecError("unknown value type");
    }
  }

 private:
  static constexpr int kMaxDepth = 256;
  void Need(size_t n) const {
    // Since pos_ never exceeds size_, the subtraction cannot wrap, whereas pos_ + n could.
    if (n > size_ - pos_) throw CodecError("truncated message");
  }
  // A list or map claims its element count before the elements come. Every
  // element takes a byte at least, and so does every element that the open
  // lists and maps around it still owe: a claim that does not fit in the
  // bytes left with those is refused before anything is reserved for it.
  void Claim(size_t elements, const char* what) const {
    const size_t left = size_ - pos_;
    // The first test protects the subtraction in the second. With 10 bytes left and 4 elements
    // owed, a claim of 6 passes and one of 7 is refused, because 4 > 3.
    if (elements > left || owed_ > left - elements) throw CodecError(what);
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t owed_ = 0;  // elements claimed by the open lists and maps, not yet begun
};

}  // namespace

void StandardMessageCodec::WriteSize(std::vector<uint8_t>& out, size_t n) {
  // The widest form holds 32 bits: a larger size would be written truncated.
  if (n > 0xffffffffu) throw CodecError("value too large to encode");
  // 253 is the largest size that fits in one byte, as 254 and 255 announce two and four more
  // bytes. 70000 is written as 255, 112, 17, 1, 0.
  if (n < 254) {
    out.push_back(static_cast<uint8_t>(n));
    return;
  }
  const int width = n <= 0xffff ? 2 : 4;
  out.push_back(width == 2 ? 254 : 255);
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));  // little endian
}

std::vector<uint8_t> StandardMessageCodec::Encode(const EncodableValue& value) {
  std::vector<uint8_t> out;
  Writer(out).Value(value);
  return out;
}

EncodableValue StandardMessageCodec::Decode(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  EncodableValue value = reader.Value();
  // A buffer must hold exactly one value; bytes after it mean that it was damaged or is in another
  // format.
  if (!reader.AtEnd()) throw CodecError("trailing bytes");
  return value;
}

std::vector<uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) {
  std::vector<uint8_t> out;
  Writer w(out);
  // Name and arguments follow each other without a frame of their own, and the arguments' padding
  // takes the name's length into account.
  w.Value(EncodableValue(call.method));
  w.Value(call.arguments);
  return out;
}

MethodCall StandardMethodCodec::DecodeMethodCall(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  EncodableValue name = reader.Value();
  const auto* method = std::get_if<std::string>(&name);
  if (!method) throw CodecError("method name is not a string");
  // A call that ends after its name is accepted and gets null arguments.
  MethodCall call{*method, reader.AtEnd() ? EncodableValue() : reader.Value()};
  if (!reader.AtEnd()) throw CodecError("trailing bytes");
  return call;
}

std::vector<uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(const EncodableValue& value) {
  std::vector<uint8_t> out;
  Writer w(out);
  // The flag byte counts towards alignment: a double that follows has its tag at 1 and its data at
  // 8.
  w.Byte(0);
  w.Value(value);
  return out;
}

std::vector<uint8_t> StandardMethodCodec::EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                                             const EncodableValue& details) {
  std::vector<uint8_t> out;
  Writer w(out);
  w.Byte(1);
  w.Value(EncodableValue(code));
  // An empty message is sent as null. DecodeEnvelope then leaves errorMessage as it was built.
  w.Value(message.empty() ? EncodableValue() : EncodableValue(message));
  w.Value(details);
  return out;
}

MethodEnvelope StandardMethodCodec::DecodeEnvelope(const uint8_t* data, size_t size) {
  MethodEnvelope envelope;
  // This is the empty reply that ReplyResult sends for a method that is not implemented, so it is
  // no error and data is not read.
  if (size == 0) return envelope;
  Reader reader(data, size);
  uint8_t flag = reader.Byte();
  if (flag == 0) {
    envelope.kind = MethodEnvelope::Kind::success;
    envelope.value = reader.Value();
  } else if (flag == 1) {
    envelope.kind = MethodEnvelope::Kind::error;
    EncodableValue code = reader.Value();
    EncodableValue message = reader.Value();
    // The details may be left out, but code and message must both be there.
    envelope.value = reader.AtEnd() ? EncodableValue() : reader.Value();
    const auto* codeText = std::get_if<std::string>(&code);
    if (!codeText) throw CodecError("error code is not a string");
    envelope.errorCode = *codeText;
    // Unlike the code, a message that is not a string is passed over without an error.
    if (const auto* text = std::get_if<std::string>(&message)) envelope.errorMessage = *text;
  } else {
    throw CodecError("unknown envelope");
  }
  if (!reader.AtEnd()) throw CodecError("trailing bytes");
  return envelope;
}

}  // namespace engine
