// PushIngest: the wrappers of the push doors to one (type, data, tag).
#include <gtest/gtest.h>

#include "models/push_ingest.h"

namespace {

using app::PushIngest;
using app::PushIngestResult;
using Json = nlohmann::json;

// A null pointer marks a field as expected to be absent, which differs from expecting an empty
// string.
std::optional<QString> s(const char* text) { return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt; }
// Rows are compared as parsed values, so spacing and key order in the text do not matter;
// malformed text in a row throws and fails the test.
std::optional<Json> j(const char* text) { return text ? std::optional<Json>(Json::parse(text)) : std::nullopt; }

// Each row runs one wrapper through fromDataMap and checks all three results. The rows also fix
// what is trimmed: {"tag":" pel-read "} gives the type "pel-read", while the tag keeps both of its
// spaces.
TEST(PushIngest, FromDataMapTable) {
  struct Case {
    const char* what;
    const char* wrapper;
    const char* type;
    // Null expects no data at all, as for the empty wrapper; "{}" expects an empty object, as for
    // the empty payload map.
    const char* data;
    const char* tag;
  };
  const Case cases[] = {
      {"\"Type\" only and a payload map", R"({"Type":"pel-message","payload":{"RefNo":"c1"}})", "pel-message",
       R"({"RefNo":"c1"})", nullptr},
      {"\"Payload\" as JSON text of an object", R"({"type":"pel-read","Payload":"{\"RefNo\":\"c2\"}"})", "pel-read",
       R"({"RefNo":"c2"})", nullptr},
      {"payload JSON text of an array: the data falls back to the event, here the wrapper",
       R"({"type":"pel-read","payload":"[1,2]"})", "pel-read", R"({"type":"pel-read","payload":"[1,2]"})", nullptr},
      {"payload text that is no JSON", R"({"type":"t","payload":"{oops"})", "t", R"({"type":"t","payload":"{oops"})", nullptr},
      {"flat wrapper: data is the wrapper, type included", R"({"type":" pel_vci ","RefNo":"r"})", "pel_vci",
       R"({"type":" pel_vci ","RefNo":"r"})", nullptr},
      {"only a tag: type and tag from it", R"({"tag":" pel-read "})", "pel-read", R"({"tag":" pel-read "})", " pel-read "},
      {"\"Tag\" is a type of last resort but never the tag", R"({"Tag":"x"})", "x", R"({"Tag":"x"})", nullptr},
      {"type from an event object, payload from the event", R"({"event":{"Type":"pel-reaction","RefNo":"c","tag":"tg"}})",
       "pel-reaction", R"({"Type":"pel-reaction","RefNo":"c","tag":"tg"})", "tg"},
      {"event as JSON text", R"({"Event":"{\"type\":\"pel_vcc\"}"})", "pel_vcc", R"({"type":"pel_vcc"})", nullptr},
      {"a tag that is not text is no tag", R"({"type":"t","tag":5})", "t", R"({"type":"t","tag":5})", nullptr},
      {"wrapper's user goes into a payload without one", R"({"type":"t","user":"bob","payload":{"a":1}})", "t",
       R"({"a":1,"user":"bob"})", nullptr},
      {"a payload's own user stays", R"({"type":"t","user":"bob","payload":{"user":"carol"}})", "t", R"({"user":"carol"})",
       nullptr},
      {"only the lower-case user is copied", R"({"type":"t","User":"bob","payload":{}})", "t", R"({})", nullptr},
      {"a blank type counts as absent, null keys too", R"({"type":"  ","Type":null,"x":1})", nullptr, R"({"type":"  ","Type":null,"x":1})", nullptr},
      {"a numeric type is used as text", R"({"type":7})", "7", R"({"type":7})", nullptr},
      {"an empty wrapper", R"({})", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The wrapper is the decoded outer map; payload and event may still be JSON text inside it.
    const PushIngestResult got = PushIngest::fromDataMap(Json::parse(c.wrapper));
    // EXPECT rather than ASSERT lets one run report every wrong field of every row, each named by
    // its description.
    EXPECT_EQ(got.type, s(c.type)) << c.what;
    EXPECT_EQ(got.data, j(c.data)) << c.what;
    EXPECT_EQ(got.tag, s(c.tag)) << c.what;
  }
}

// "payload" and "event" texts are outside JSON: nested deeper than the limit
// they are no JSON, and the data falls back to the wrapper (12,500 levels
// are what a copy of the decoded value could not survive on a 2 MiB stack).
TEST(PushIngest, PayloadAndEventTextsNestedPastTheLimitAreNoJson) {
  // The arrays sit inside one object, so the depth is levels + 1: nested(1) is {"a":[]}, two
  // containers deep.
  const auto nested = [](int levels) { return "{\"a\":" + std::string(size_t(levels), '[') + std::string(size_t(levels), ']') + "}"; };
  // The payload is a string here, so the wrapper itself stays one level deep and the depth limit
  // concerns the inner text alone.
  const Json withinLimit = {{"type", "t"}, {"payload", nested(63)}};
  EXPECT_EQ(PushIngest::fromDataMap(withinLimit).data, Json::parse(nested(63)));
  for (const char* key : {"payload", "Payload", "event", "Event"}) {
    // 64 is the first refused count, since 63 passes above: 64 nested containers are accepted and
    // 65 are not.
    for (int levels : {64, 12'500}) {
      const Json wrapper = {{"type", "t"}, {key, nested(levels)}};
      const PushIngestResult got = PushIngest::fromDataMap(wrapper);
      EXPECT_EQ(got.type, s("t")) << key << levels;
      // ASSERT is needed because the next check dereferences the optional.
      ASSERT_TRUE(got.data) << key << levels;
      EXPECT_TRUE(*got.data == wrapper) << key << levels;  // not printed: a deep value's writer recurses
    }
  }
}

// The declared type reaches the result through the wrapper's "type" key and is then read like any
// other. The presence of that key decides, not its value: {"type":null} blocks the declared type,
// while a wrapper with just "Type" does not.
TEST(PushIngest, MergeDeclaredType) {
  struct Case {
    const char* what;
    const char* declared;
    const char* wrapper;
    const char* type;
  };
  const Case cases[] = {
      {"fills a missing type", " pel-message ", R"({"payload":{"a":1}})", "pel-message"},
      {"a blank declared type changes nothing", "  ", R"({"payload":{"a":1}})", nullptr},
      {"the wrapper's type wins", "pel-read", R"({"type":"pel-message"})", "pel-message"},
      {"a wrapper with only \"Type\" gets the declared type under \"type\", read first", "pel-read", R"({"Type":"other"})",
       "pel-read"},
      {"a key with null stays null", "pel-read", R"({"type":null,"Type":null})", nullptr},
  };
  for (const auto& c : cases) {
    // mergeDeclaredType returns the full ingest result; the rows look at its type alone, and the
    // data is checked once after the loop.
    EXPECT_EQ(PushIngest::mergeDeclaredType(QString::fromUtf8(c.declared), Json::parse(c.wrapper)).type, s(c.type)) << c.what;
  }
  // The same payload as a flat wrapper and declared keeps its data apart from the added keys.
  const auto merged = PushIngest::mergeDeclaredType("pel-message", Json::parse(R"({"payload":{"RefNo":"c"}})"));
  // The declared type is added beside the payload and not into it, so the data is still the bare
  // payload map.
  EXPECT_EQ(merged.data, j(R"({"RefNo":"c"})"));
}

// The lookup walks the "Meta" list in order and takes the first entry whose name matches and whose
// value is not blank. Names match without regard to case, and the value comes back trimmed and as
// text.
TEST(PushIngest, MetaValue) {
  // The entries before "m2" each test a reason to skip: no map, no name, an empty value. "m3"
  // comes after a usable match and must not win.
  const Json data = Json::parse(R"({"Meta":[
      "not a map", {"Value":"no name"}, {"Name":"MSG-ID","Value":""}, {"name":"msg-id","value":" m2 "},
      {"Name":"msg-id","Value":"m3"}, {"Name":"RefId","Value":42}]})");
  EXPECT_EQ(PushIngest::metaValue(data, "msg-id"), s("m2"));
  EXPECT_EQ(PushIngest::metaValue(data, "Msg-Id"), s("m2"));
  // A number is turned into text, so 42 is found as "42".
  EXPECT_EQ(PushIngest::metaValue(data, "refid"), s("42"));
  EXPECT_EQ(PushIngest::metaValue(data, "title"), std::nullopt);
  // The list key itself is matched exactly: "meta" is not read, although the lower-case "name" and
  // "value" inside an entry are.
  EXPECT_EQ(PushIngest::metaValue(Json::parse(R"({"meta":[{"Name":"msg-id","Value":"m"}]})"), "msg-id"), std::nullopt);
  // A single map in place of the list yields nothing, even though its name matches.
  EXPECT_EQ(PushIngest::metaValue(Json::parse(R"({"Meta":{"Name":"msg-id"}})"), "msg-id"), std::nullopt);
}

}  // namespace
