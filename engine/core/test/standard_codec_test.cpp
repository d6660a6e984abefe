/*
 * Checks the standard codecs on three fronts: values survive encoding and decoding, known values
 * give fixed bytes, and malformed or oversized input is refused with CodecError. Round trips
 * compare decoded values with the originals, so they rely on EncodableValue's own equality, which
 * one test pins down for NaN and signed zero. The malformed inputs are hand-built byte vectors and
 * are decoded under an allocation limit, so a decoder that trusts a claimed count fails here as
 * well. Method calls and reply envelopes are checked last, on top of the same value encoding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "allocation_limit.h"
#include "engine/standard_codec.h"

using namespace engine;

namespace {

struct RoundTripCase {
  const char* name;
  EncodableValue value;
};

// A list holding `leaf` inside `depth` lists.
EncodableValue Nested(int depth, EncodableValue leaf) {
  // Each pass wraps the previous result in a new one-item list, so Nested(2, x) is [[x]] and
  // Nested(0, x) is x itself.
  for (int i = 0; i < depth; ++i) leaf = EncodableValue(EncodableList{std::move(leaf)});
  return leaf;
}

// The string lengths sit on the borders of the size prefix: 253 still fits one byte, 254 needs the
// two-byte form, and 70000 exceeds 65535 and needs the four-byte form. The map keyed by deep lists
// makes the decoder build and compare keys that differ at the innermost item.
std::vector<RoundTripCase> RoundTripCases() {
  std::string longText(70000, 'x');
  return {
      {"null", EncodableValue()},
      {"true", EncodableValue(true)},
      {"false", EncodableValue(false)},
      {"int32 min", EncodableValue(std::numeric_limits<int32_t>::min())},
      {"int32 max", EncodableValue(std::numeric_limits<int32_t>::max())},
      {"int64", EncodableValue(int64_t{-9000000000LL})},
      {"double", EncodableValue(3.25)},
      {"double nan-free extreme", EncodableValue(std::numeric_limits<double>::max())},
      {"empty string", EncodableValue(std::string())},
      {"utf8 string", EncodableValue(std::string("Привет, мир 👋"))},
      {"string of 253 bytes", EncodableValue(std::string(253, 'a'))},
      {"string of 254 bytes", EncodableValue(std::string(254, 'a'))},
      {"string over 64 KiB", EncodableValue(longText)},
      {"byte list", EncodableValue(std::vector<uint8_t>{0, 1, 254, 255})},
      {"int32 list", EncodableValue(std::vector<int32_t>{-1, 0, 7})},
      {"int64 list", EncodableValue(std::vector<int64_t>{-1, 1LL << 40})},
      {"float32 list", EncodableValue(std::vector<float>{1.5f, -2.0f})},
      {"float64 list", EncodableValue(std::vector<double>{0.1, 1e300})},
      {"empty list", EncodableValue(EncodableList{})},
      {"nested list", EncodableValue(EncodableList{EncodableValue(1), EncodableValue(EncodableList{EncodableValue("a")})})},
      {"map with mixed keys",
       EncodableValue(EncodableMap{{EncodableValue("path"), EncodableValue("C:\\a.txt")},
                                   {EncodableValue(7), EncodableValue(true)},
                                   {EncodableValue(), EncodableValue(std::vector<uint8_t>{9})}})},
      {"map keyed by lists nested 200 deep",
       EncodableValue(EncodableMap{{Nested(200, EncodableValue(1)), EncodableValue(true)},
                                   {Nested(200, EncodableValue(2)), EncodableValue(false)}})},
      {"map in list in map",
       EncodableValue(EncodableMap{{EncodableValue("items"),
                                    EncodableValue(EncodableList{EncodableValue(EncodableMap{
                                        {EncodableValue("x"), EncodableValue(2.5)}})})}})},
  };
}

TEST(StandardMessageCodec, RoundTripsEveryValueKind) {
  for (const auto& c : RoundTripCases()) {
    auto bytes = StandardMessageCodec::Encode(c.value);
    EXPECT_EQ(StandardMessageCodec::Decode(bytes), c.value) << c.name;
  }
}

TEST(StandardMessageCodec, RoundTripsAfterUnalignedPrefix) {
  // A double after a one-byte string still lines up on 8 bytes.
  EncodableValue value(EncodableList{EncodableValue("a"), EncodableValue(1.0), EncodableValue(std::vector<double>{2.0})});
  // The list's type and count and the string's type, size and letter take bytes 0 to 4, and the
  // double's type takes byte 5. Two bytes of padding then put its payload at byte 8. Writer and
  // reader must count that padding from the same origin, or the values after it are misread.
  EXPECT_EQ(StandardMessageCodec::Decode(StandardMessageCodec::Encode(value)), value);
}

// Round trips would still pass if writer and reader changed the format together, so these bytes
// are spelled out. Type 3 is an int32 with its low byte first; type 7 is a string with its size
// before its characters.
TEST(StandardMessageCodec, KnownBytes) {
  EXPECT_EQ(StandardMessageCodec::Encode(EncodableValue(int32_t{1})), (std::vector<uint8_t>{3, 1, 0, 0, 0}));
  EXPECT_EQ(StandardMessageCodec::Encode(EncodableValue("hi")), (std::vector<uint8_t>{7, 2, 'h', 'i'}));
  auto big = StandardMessageCodec::Encode(EncodableValue(std::string(300, 'z')));
  EXPECT_EQ(big[0], 7);
  EXPECT_EQ(big[1], 254);
  // 300 is stored behind the marker 254 as 44, 1, and 44 + 1 * 256 = 300.
  EXPECT_EQ(big[2] | (big[3] << 8), 300);
}

// Lists nested `levels` deep, each claiming `count` items, then `count` nulls.
std::vector<uint8_t> NestedClaims(int levels, uint32_t count) {
  // Every level adds six bytes: list type 12, size marker 255 and the count, low byte first. A
  // count of 1 << 20 becomes 12, 255, 0, 0, 16, 0.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < levels; ++i) {
    bytes.push_back(12);
    bytes.push_back(255);
    for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(count >> (8 * b)));
  }
  // A zero byte is a whole null value, so these bytes satisfy the innermost list's claim. Each
  // claim also fits the bytes behind it when looked at alone; the message falls short once the
  // items owed to the outer lists are added.
  bytes.resize(bytes.size() + count, 0);
  return bytes;
}

TEST(StandardMessageCodec, RejectsMalformedInput) {
  constexpr uint32_t kClaim = 1 << 20;
  // Most entries break one rule each. In {12, 255, 255, 255, 255, 127} the count reads as
  // 0x7fffffff, about 2.1 billion items with no bytes behind it. In {13, 1, 12, 1, 0} the key is a
  // complete list holding a null, and the message ends where the value should start.
  const std::vector<std::vector<uint8_t>> bad = {
      {},                        // nothing
      {3, 1, 0},                 // truncated int32
      {7, 5, 'a'},               // string shorter than its size
      {99},                      // unknown type
      {12, 255, 255, 255, 255, 127},  // list claiming billions of items
      {0, 0},                    // trailing bytes
      // Lists inside lists that each claim the rest of the message: the
      // items the outer list still owes leave no room for the inner claim.
      NestedClaims(200, kClaim),
      {12, 2, 12, 2, 0, 0},      // the inner list takes the outer list's second item
      {13, 1, 12, 1, 0},         // a map entry's value missing behind its key
  };
  // The limit is set up anew for each input and leaves room for 2 * 1048576 values. Reserving the
  // full claim at all 200 levels of NestedClaims would ask for about a hundred times that.
  for (const auto& bytes : bad) {
    // A process under a memory limit: what the decoder reserves stays within
    // what the elements present could fill.
    const test::AllocationLimit limit(2 * kClaim * sizeof(EncodableValue), 2 * kClaim * sizeof(EncodableValue));
    EXPECT_THROW(StandardMessageCodec::Decode(bytes.data(), bytes.size()), CodecError) << bytes.size() << " bytes";
  }
}

// Guards the decoder's stack: nesting must be cut off with a CodecError. The limit has to stay
// above the 200 levels that RoundTripCases expects to pass and below the 1000 built here.
TEST(StandardMessageCodec, RejectsRunawayNesting) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 1000; ++i) {
    bytes.push_back(12);
    bytes.push_back(1);
  }
  // The null completes the innermost list, so all counts are honest and depth is the one reason
  // left to refuse the message.
  bytes.push_back(0);
  EXPECT_THROW(StandardMessageCodec::Decode(bytes), CodecError);
}

TEST(StandardMessageCodec, DoubleKeysHaveATotalOrderWithNanLast) {
  // Under a plain < a NaN is neither less nor greater than 1.0, so an ordered map would take it
  // for a duplicate of that key. The key order therefore has to give NaN a place of its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EncodableMap map{{EncodableValue(1.0), EncodableValue(1)},
                   {EncodableValue(nan), EncodableValue(2)},
                   {EncodableValue(2.0), EncodableValue(3)}};
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(std::prev(map.end())->second, EncodableValue(2));  // NaN after every number
  const EncodableValue decoded = StandardMessageCodec::Decode(StandardMessageCodec::Encode(EncodableValue(map)));
  const auto* decodedMap = decoded.Get<EncodableMap>();
  ASSERT_NE(decodedMap, nullptr);
  EXPECT_EQ(decodedMap->size(), 3u);
  EXPECT_EQ(decoded, EncodableValue(map));
  // Lookup by NaN must work after decoding too, which needs the same order in the decoded map.
  ASSERT_EQ(decodedMap->count(EncodableValue(nan)), 1u);
  EXPECT_EQ(decodedMap->at(EncodableValue(nan)), EncodableValue(2));
  EXPECT_EQ(EncodableValue(nan), EncodableValue(nan));
  EXPECT_EQ(EncodableValue(std::vector<double>{1.0, nan}), EncodableValue(std::vector<double>{1.0, nan}));
  // The order holds inside typed float lists as well, element by element, with NaN above 1.0.
  EXPECT_LT(EncodableValue(std::vector<float>{1.0f}), EncodableValue(std::vector<float>{std::nanf("")}));
  // The two zeros differ in their bits but count as equal, so equality is not a comparison of
  // encoded bytes.
  EXPECT_EQ(EncodableValue(-0.0), EncodableValue(0.0));
}

TEST(StandardMessageCodec, SizesUpToFourGiBAreWrittenAndLargerOnesRefused) {
  struct Case {
    size_t size;
    std::vector<uint8_t> bytes;
  };
  // Sizes up to 253 are a single byte, because 254 and 255 serve as markers for the two-byte and
  // four-byte forms. That is why 254 itself is written as 254, 254, 0. Calling WriteSize directly
  // reaches the 4 GiB border without allocating such a payload.
  const std::vector<Case> cases = {
      {253, {253}},
      {254, {254, 254, 0}},
      {0xffff, {254, 0xff, 0xff}},
      {0x10000, {255, 0, 0, 1, 0}},
      {0xffffffffu, {255, 0xff, 0xff, 0xff, 0xff}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    StandardMessageCodec::WriteSize(out, c.size);
    EXPECT_EQ(out, c.bytes) << c.size;
  }
  // A 32-bit size_t cannot hold these sizes. Cut to 32 bits, 2^32 + 300 would turn into a
  // believable 300, so the refusal has to come before any narrowing.
  if constexpr (sizeof(size_t) > 4) {
    for (uint64_t size : {uint64_t{1} << 32, (uint64_t{1} << 32) + 300}) {
      std::vector<uint8_t> out;
      EXPECT_THROW(StandardMessageCodec::WriteSize(out, static_cast<size_t>(size)), CodecError) << size;
      // The refusal must leave the output untouched, with no stray marker byte in it.
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(StandardMethodCodec, CallsAndEnvelopesRoundTrip) {
  auto call = StandardMethodCodec::EncodeMethodCall({"check", EncodableValue(EncodableMap{{"text", "helo"}})});
  auto decoded = StandardMethodCodec::DecodeMethodCall(call.data(), call.size());
  EXPECT_EQ(decoded.method, "check");
  EXPECT_EQ(decoded.arguments, EncodableValue(EncodableMap{{"text", "helo"}}));

  auto ok = StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue(42));
  auto okEnvelope = StandardMethodCodec::DecodeEnvelope(ok.data(), ok.size());
  EXPECT_EQ(okEnvelope.kind, MethodEnvelope::Kind::success);
  EXPECT_EQ(okEnvelope.value, EncodableValue(42));

  auto err = StandardMethodCodec::EncodeErrorEnvelope("bad_args", "Missing path");
  auto errEnvelope = StandardMethodCodec::DecodeEnvelope(err.data(), err.size());
  EXPECT_EQ(errEnvelope.kind, MethodEnvelope::Kind::error);
  EXPECT_EQ(errEnvelope.errorCode, "bad_args");
  EXPECT_EQ(errEnvelope.errorMessage, "Missing path");

  // An empty reply is how "not implemented" travels, so a null pointer with size 0 is valid input
  // here and must not throw.
  EXPECT_EQ(StandardMethodCodec::DecodeEnvelope(nullptr, 0).kind, MethodEnvelope::Kind::notImplemented);
}

}  // namespace
