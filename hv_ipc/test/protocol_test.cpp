/*
 * Checks the line protocol without a pipe: text goes in, and the decoded value or its rendering is
 * compared. Incoming lines are sorted into responses, events and ignored input, and an error is a
 * response that carries a code. Result types are decoded from JSON and rendered back, and
 * comparing the exact text also pins key order and which absent fields are left out. Values of a
 * wrong type either fall back to a default or throw a decoding error, depending on the field.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>

#include "hv_ipc/activation.h"
#include "hv_ipc/file_exchange.h"
#include "hv_ipc/hv_ipc_error.h"
#include "hv_ipc/protocol.h"

namespace app {
namespace {

// The last two columns depend on the kind: code and message for an error, name and params for an
// event, and just the result JSON in the last one for a response. Rows of kind "ignored" use
// neither.
struct LineCase {
  const char* line;
  const char* kind;  // "response", "error", "event", "ignored"
  qint64 id = 0;
  const char* codeOrEvent = "";
  const char* messageOrParams = "";
};

TEST(HvIpcProtocol, ClassifiesIncomingLines) {
  // The rows fix the fallbacks. A result or params that is missing or no object reads as {}, a
  // code that is no text becomes "internal", and a message that is no text becomes the code. An id
  // has to be an integer, and an id of null keeps a line from counting as an event.
  const std::vector<LineCase> cases = {
      {R"({"id":5,"result":{"a":1}})", "response", 5, "", R"({"a":1})"},
      {R"({"id":5})", "response", 5, "", "{}"},
      {R"({"id":5,"result":[1]})", "response", 5, "", "{}"},
      {R"({"id":5,"error":{"code":"locked","message":"no identity yet"}})", "error", 5, "locked", "no identity yet"},
      {R"({"id":5,"error":{"message":"x"}})", "error", 5, "internal", "x"},
      {R"({"id":5,"error":{"code":"locked"}})", "error", 5, "locked", "locked"},
      {R"({"id":5,"error":{"code":7,"message":"x"}})", "error", 5, "internal", "x"},
      // A message that is not a text still fails the call (with the code).
      {R"({"id":5,"error":{"code":"denied","message":{"why":1}}})", "error", 5, "denied", "denied"},
      {R"({"id":5,"error":{"message":42}})", "error", 5, "internal", "internal"},
      {R"({"id":"5","result":{}})", "ignored"},
      {R"({"id":5.5,"result":{}})", "ignored"},
      {R"({"id":null,"event":"who"})", "ignored"},
      {R"({"event":"who"})", "event", 0, "who", "{}"},
      {R"({"event":"who","params":{"address":"hv-1"}})", "event", 0, "who", R"({"address":"hv-1"})"},
      {R"({"event":"who","params":"x"})", "event", 0, "who", "{}"},
      {R"({"event":""})", "ignored"},
      {R"({"event":3})", "ignored"},
      {R"([1,2])", "ignored"},
      {"not json", "ignored"},
      {"", "ignored"},
  };
  for (const LineCase& c : cases) {
    // The variant's monostate stands for an ignored line. Each check prints the input line, since
    // the rows have no other name.
    HvIpcIncoming incoming = classifyHvIpcLine(c.line);
    const std::string kind = c.kind;
    if (kind == "ignored") {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(incoming)) << c.line;
    } else if (kind == "event") {
      const auto* event = std::get_if<HvIpcEvent>(&incoming);
      ASSERT_NE(event, nullptr) << c.line;
      EXPECT_EQ(event->event.toStdString(), c.codeOrEvent) << c.line;
      EXPECT_EQ(event->params.dump(), c.messageOrParams) << c.line;
    } else {
      const auto* response = std::get_if<HvIpcResponse>(&incoming);
      ASSERT_NE(response, nullptr) << c.line;
      EXPECT_EQ(response->id, c.id) << c.line;
      if (kind == "error") {
        ASSERT_TRUE(response->code.has_value()) << c.line;
        EXPECT_EQ(response->code->toStdString(), c.codeOrEvent) << c.line;
        EXPECT_EQ(response->message.value_or("").toStdString(), c.messageOrParams) << c.line;
      } else {
        EXPECT_FALSE(response->code.has_value()) << c.line;
        EXPECT_EQ(response->result.dump(), c.messageOrParams) << c.line;
      }
    }
  }
}

TEST(HvIpcProtocol, RequestLinesKeepKeyOrderAndLeaveOutEmptyParams) {
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((HvIpcRequest{3, "status", HvJson::object()}.toLine()), R"({"id":3,"method":"status"})");
  HvJson params = HvJson::object();
  // "recipient" goes in before "plaintext", so a JSON type that sorts its keys would fail the
  // comparison below.
  params["recipient"] = "hv-2";
  params["plaintext"] = "hi";
  EXPECT_EQ((HvIpcRequest{4, "encrypt", params}.toLine()),
            R"({"id":4,"method":"encrypt","params":{"recipient":"hv-2","plaintext":"hi"}})");
}

TEST(HvIpcProtocol, DecodesResultsAndRendersThemBackInOrder) {
  // The input has its keys in another order and a number among the caps. Rendering restores the
  // fixed order and the 3 is gone.
  const HvHelloResult hello = HvHelloResult::fromJson(HvJson::parse(
      R"({"caps":["a",3,"b"],"avatar":"QUJD","launchPath":"/opt/hv","token":"t1","paired":true})"));
  EXPECT_TRUE(hello.paired);
  EXPECT_EQ(hello.caps, (QStringList{"a", "b"}));
  EXPECT_EQ(hello.toJson().dump(), R"({"paired":true,"token":"t1","launchPath":"/opt/hv","avatar":"QUJD","caps":["a","b"]})");
  // "paired" is true only for the boolean true; caps that are no list are none.
  const HvHelloResult loose = HvHelloResult::fromJson(HvJson::parse(R"({"paired":"true","caps":"x"})"));
  EXPECT_FALSE(loose.paired);
  EXPECT_EQ(loose.toJson().dump(), R"({"paired":false})");

  // An empty profile still renders address and checkDigits as empty texts, while the absent name
  // is left out.
  EXPECT_EQ(HvProfile::fromJson(HvJson::object()).toJson().dump(), R"({"address":"","checkDigits":""})");
  EXPECT_EQ(HvProfile::fromJson(HvJson::parse(R"({"checkDigits":"12 34","name":"Ann","address":"hv-1"})")).toJson().dump(),
            R"({"address":"hv-1","name":"Ann","checkDigits":"12 34"})");

  const HvDecryptResult decrypted =
      HvDecryptResult::fromJson(HvJson::parse(R"({"plaintext":"hi","sender":"hv-1","sentAt":1700000000123.9})"));
  // Fractions are cut off, not rounded: rounding would end in 124 here, and would turn the size
  // 12.7 below into 13.
  EXPECT_EQ(decrypted.sentAt, 1700000000123);
  EXPECT_EQ(decrypted.toJson().dump(), R"({"plaintext":"hi","sender":"hv-1","sentAt":1700000000123})");

  const HvDecryptFileResult file = HvDecryptFileResult::fromJson(HvJson::parse(R"({"path":"/x/a.txt","name":"a.txt","size":12.7})"));
  EXPECT_EQ(file.size, 12);
  EXPECT_EQ(file.toJson().dump(), R"({"path":"/x/a.txt","name":"a.txt","size":12,"sender":""})");
  EXPECT_EQ(HvDecryptFileResult::fromJson(HvJson::object()).size, 0);

  EXPECT_EQ(HvEncryptFileResult::fromJson(HvJson::parse(R"({"name":"a.hvf"})")).toJson().dump(), R"({"path":"","name":"a.hvf"})");
  // The number 1 is not the boolean true, so "applied" becomes false without an error.
  EXPECT_EQ(HvPeerInfoResult::fromJson(HvJson::parse(R"({"applied":1,"avatarError":"too big"})")).toJson().dump(),
            R"({"applied":false,"avatarError":"too big"})");
}

TEST(HvIpcProtocol, AFieldOfAnotherTypeIsADecodingErrorNotAnHvIpcError) {
  // One wrong type per row. The last is a number, but 1e300 is far outside the 64-bit range, which
  // ends near 9.2e18, and has to be refused as well.
  const std::vector<std::function<void()>> decodes = {
      [] { HvHelloResult::fromJson(HvJson::parse(R"({"paired":true,"token":5})")); },
      [] { HvProfile::fromJson(HvJson::parse(R"({"address":["hv-1"]})")); },
      [] { HvDecryptResult::fromJson(HvJson::parse(R"({"plaintext":"x","sentAt":"yesterday"})")); },
      [] { HvDecryptFileResult::fromJson(HvJson::parse(R"({"size":"12"})")); },
      [] { HvDecryptResult::fromJson(HvJson::parse(R"({"sentAt":1e300})")); },
  };
  for (const auto& decode : decodes) EXPECT_THROW(decode(), HvIpcDecodeError);
}

TEST(HvIpcProtocol, ErrorTextFormActivationAndContentUris) {
  EXPECT_EQ(HvIpcError("locked", "no identity yet").toString(), "HvIpcError(locked): no identity yet");
  EXPECT_STREQ(HvIpcError("unavailable", "connection closed").what(), "HvIpcError(unavailable): connection closed");
  EXPECT_EQ(HvIpcActivation::selfInfo().toJson().dump(), "{\"pid\":" + std::to_string(QCoreApplication::applicationPid()) + "}");
  EXPECT_TRUE(HvIpcFileExchange::isContentUri("content://media/1"));
  // The scheme counts at the start of the text; the same characters in the middle of a path do not
  // make a content URI.
  EXPECT_FALSE(HvIpcFileExchange::isContentUri("C:\\Users\\ann\\content://x"));
  EXPECT_FALSE(HvIpcFileExchange::isContentUri("file:///tmp/a"));
}

}  // namespace
}  // namespace app
