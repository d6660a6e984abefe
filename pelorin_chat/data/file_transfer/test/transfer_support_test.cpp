// Size texts, the ticket's lists as fields and headers, and the reading of
// an upload's answer.
#include <gtest/gtest.h>

#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/transfer_support.h"

namespace app {
namespace {

// The unit is chosen from the exact byte count and the rounding comes after. 1048575 is one byte
// short of a megabyte, so it stays in KB and rounds up to 1024.0 KB. GB has two decimals, KB and
// MB have one, and a negative count stays in bytes.
TEST(FormatBytes, UnitsAndRounding) {
  const std::vector<std::pair<qint64, const char*>> cases = {
      {-5, "-5 B"},          {0, "0 B"},          {1023, "1023 B"},           {1024, "1.0 KB"},
      {1536, "1.5 KB"},      {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},     {104857600, "100.0 MB"},
      {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"}, {1610612736, "1.50 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), QString(text)) << bytes;
}

// The flag decides whether repeated names are folded. Entries with a null or empty name are
// dropped in both modes, while a null value is kept as an empty text.
TEST(NamedValues, RepeatedNameKeepsFirstPlaceAndLastValue) {
  const vcapp::NameAndValueList list = {{.name = "a", .value = "1"}, {.name = std::nullopt, .value = "x"},
                                        {.name = "b", .value = std::nullopt}, {.name = "", .value = "y"},
                                        {.name = "a", .value = "3"}};
  // Folded, the second a overwrites the value at the first one's place, as the form fields need.
  // Unfolded, both stay in list order.
  EXPECT_EQ(namedValues(list, true), (NamedValues{{"a", "3"}, {"b", ""}}));
  EXPECT_EQ(namedValues(list, false), (NamedValues{{"a", "1"}, {"b", ""}, {"a", "3"}}));
  EXPECT_TRUE(namedValues(std::nullopt, true).isEmpty());
}

// A body of exactly 200 characters is left whole; the 201st is replaced by an ellipsis, which
// shows the reader that something was cut.
TEST(BriefBody, CutAfter200Characters) {
  EXPECT_EQ(briefBody({}), QString());
  EXPECT_EQ(briefBody(QByteArray(200, 'x')), QString(200, 'x'));
  EXPECT_EQ(briefBody(QByteArray(201, 'x')), QString(200, 'x') + QChar(0x2026));
  // A byte that is not valid UTF-8 becomes the replacement character, so a binary body still gives
  // a printable text.
  EXPECT_EQ(briefBody("\xff" "ok"), QString(QChar(0xfffd)) + "ok");
}

// Port, path and query are dropped, so a token in the URL does not reach a text built from the
// host. Input without a host gives "?" rather than an empty string.
TEST(HostOf, HostOnly) {
  EXPECT_EQ(hostOf("https://files.example:8443/up/load?token=secret"), QString("files.example"));
  EXPECT_EQ(hostOf("not a url"), QString("?"));
  EXPECT_EQ(hostOf(""), QString("?"));
}

// The body is a borrowed pointer, so a string built at run time must outlive the list of cases.
// byteSize counts only when uploadId is set.
struct AnswerCase {
  const char* body;
  std::optional<vcapp::FileUploadResponseMapping> mapping;
  const char* uploadId;  // none: fails with `failure`
  qint64 byteSize;
  const char* failure;
};

TEST(UploadAnswer, EnvelopesMappingsAndFailures) {
  // The url, name and type members are left empty, so the case that is read with this mapping must
  // fall back to the default type and the local name.
  const vcapp::FileUploadResponseMapping camel{.fileId = "fileId", .uploadId = "uploadId", .url = {}, .originalFilename = {},
                                               .contentType = {}, .byteSize = "size"};
  // Nested past the limit of outside JSON (its values are written out as text, recursively).
  const std::string deep = R"({"file_id":)" + std::string(200'000, '[') + std::string(200'000, ']') + R"(,"upload_id":1})";
  // The local size passed in is 100. It is the expected size where byte_size is absent or
  // unreadable, while "2048" is read as a number. An envelope may stand beside a plain value such
  // as "ok", but not beside a second object, even an empty one.
  const std::vector<AnswerCase> cases = {
      {R"({"file_id":"f","upload_id":7})", std::nullopt, "7", 100, nullptr},
      {R"({"data":{"file_id":"f","upload_id":12}})", std::nullopt, "12", 100, nullptr},
      {R"({"data":{"file_id":"f","upload_id":12},"ok":true})", std::nullopt, "12", 100, nullptr},
      {R"({"a":{"file_id":"f","upload_id":1},"b":{}})", std::nullopt, nullptr, 0, "Upload response is missing fileId"},
      // A top-level "upload_id" makes the object the answer, whatever the mapping says.
      {R"({"upload_id":"u","inner":{"fileId":"f","uploadId":"9"}})", camel, nullptr, 0, "Upload response is missing fileId"},
      {R"({"fileId":"f","uploadId":"abc","size":5})", camel, "abc", 5, nullptr},
      {R"({"file_id":"f","upload_id":1,"byte_size":"2048"})", std::nullopt, "1", 2048, nullptr},
      {R"({"file_id":"f","upload_id":1,"byte_size":"abc"})", std::nullopt, "1", 100, nullptr},
      {R"({"file_id":"f"})", std::nullopt, nullptr, 0, "Upload response is missing uploadId"},
      {R"({"file_id":"","upload_id":1})", std::nullopt, nullptr, 0, "Upload response is missing fileId"},
      {"  ", std::nullopt, nullptr, 0, "Upload response is empty"},
      {"<html>", std::nullopt, nullptr, 0, "Upload response is not valid JSON"},
      {"[1]", std::nullopt, nullptr, 0, "Upload response is not a JSON object"},
      {deep.c_str(), std::nullopt, nullptr, 0, "Upload response is nested deeper than 64"},
  };
  for (const AnswerCase& c : cases) {
    // The deeply nested body is over 400,000 characters long, so the trace shows just its start.
    SCOPED_TRACE(std::string(c.body).substr(0, 80));
    try {
      const UploadedFile file = FileUploaderService::parseUploadResponse(c.body, c.mapping, 100, "local.bin");
      // Catches a body that was read although the case expects a refusal. ASSERT leaves the whole
      // test, so the cases after it do not run.
      ASSERT_TRUE(c.uploadId);
      EXPECT_EQ(file.uploadId, QString(c.uploadId));
      EXPECT_EQ(file.byteSize, c.byteSize);
      // None of the bodies carries a type or a file name, so every answer that is read shows both
      // fallbacks.
      EXPECT_EQ(file.contentType, QString("application/octet-stream"));
      EXPECT_EQ(file.fileName, QString("local.bin"));
    } catch (const FileTransferException& e) {
      ASSERT_TRUE(c.failure) << e.message().toStdString();
      // Whatever is wrong with the body, the code is -1: no HTTP status belongs to a reply that
      // arrived but cannot be used.
      EXPECT_EQ(e.code(), -1);
      EXPECT_EQ(e.message(), QString(c.failure));
    }
  }
  EXPECT_EQ(FileTransferException(404, "x").toString(), QString("FileTransferException(404, x)"));
}

}  // namespace
}  // namespace app
