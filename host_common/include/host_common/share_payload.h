#pragma once
// The share payload: a UTF-8 JSON array of shared items, each an object with
// "path", "type" and, when known, "mimeType". Written by the host from the
// command line or a share activation, handed to a running instance, and held
// by the share receiver. Qt-free: the plug-in and both hosts use it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

inline constexpr uintptr_t kShareMediaCopyDataId = 1027;
// What the first instance answers to the copy-data message: it took the
// payload, or refused it (malformed, or no existing file). 0 is the answer of
// a window that did not handle the message.
inline constexpr intptr_t kShareHandOffAccepted = 1;
inline constexpr intptr_t kShareHandOffRefused = 2;

struct SharedItem {
  std::string path;      // file path, link or the text itself
  std::string type;      // "image", "video", "file", "url" or "text"
  std::string mimeType;  // empty when unknown (not written)
  bool operator==(const SharedItem&) const = default;
};

bool IsKnownShareType(const std::string& type);
bool IsFileShareType(const std::string& type);

// The extension of the last path component without the dot, ASCII letters
// lower-cased; empty when there is none.
std::string LowerCaseExtension(const std::string& path);
void ClassifySharedFile(const std::string& path, SharedItem& item);

void AppendJsonString(std::string& out, const std::string& text);
// The compact JSON text of a non-empty list.
std::string BuildSharePayloadJson(const std::vector<SharedItem>& items);

// Strict reading: an array of at least one object, each with a string "path",
// a known string "type" and an optional string "mimeType" (other keys are
// allowed and ignored). Anything else gives nothing.
std::optional<std::vector<SharedItem>> ParseSharePayload(const std::string& text);

// A payload that came from outside the process: parsed strictly, and file
// items kept only when their path has no control character (a NUL included),
// names an existing regular file whose type by ClassifySharedFile is the
// item's (and so is the MIME type, when the item has one). Nothing when the text is malformed or no item is left.
std::optional<std::vector<SharedItem>> ValidateReceivedPayload(const std::string& text);

// The existing files named by command-line arguments (the program path not
// included), each path as given (a relative one stays relative): arguments
// that are empty, start with '-' or fail the rule of received file items
// (control characters, not a regular file: nothing, a folder, a FIFO or a
// device) are skipped. Nothing when no file is left.
std::optional<std::string> CollectCommandLineFiles(const std::vector<std::string>& arguments);

// Per-share folders: "pelorin_share" under the temporary folder, one subfolder
// per share named by the millisecond tick count. The host never removes them.
std::filesystem::path ShareRoot(const std::filesystem::path& tempFolder);
std::filesystem::path ShareFolderPath(const std::filesystem::path& tempFolder, uint64_t tickCount);

// Appends one line to the share trace log; a log above `maxBytes` is first cut
// back to its newest half, so the file never grows without bound.
void AppendShareTrace(const std::filesystem::path& logFile, const std::string& line, uintmax_t maxBytes);
inline constexpr uintmax_t kShareTraceMaxBytes = 256 * 1024;

std::filesystem::path Utf8Path(const std::string& text);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace host
