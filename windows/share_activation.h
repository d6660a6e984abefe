#pragma once
// The share intake of a start: the items of a share-target activation (a web
// link, a text, shared files copied into a per-share folder, a bitmap saved as
// "shared_image.png"), or else the existing files named on the command line,
// as one share payload. The activation is read on a worker thread in the
// multi-threaded apartment through ShareActivationSource, behind which the
// system's activation (or a test's fake) sits. Each step writes a line to
// "pelorin_share_trace.log" in the temporary folder.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace host {

// A failed system call of the activation source (its HRESULT).
class ShareSourceFailure : public std::runtime_error {
 public:
  explicit ShareSourceFailure(long code) : std::runtime_error("share source call failed"), code(code) {}
  long code;
};

enum class ShareFormat { webLink, text, storageItems, bitmap };

// The per-share folder opened as a storage folder.
class ShareStorageFolder {
 public:
  virtual ~ShareStorageFolder() = default;
};

// One shared storage item (a file or a folder).
class SharedStorageItem {
 public:
  virtual ~SharedStorageItem() = default;
  virtual bool IsFile() = 0;
  // Copies the file into the folder under its own name (a unique one when the
  // name is taken) and returns the copy's full path.
  virtual std::wstring CopyInto(ShareStorageFolder& folder) = 0;
};

// The share operation and its data package view. Every call may throw
// ShareSourceFailure (or any exception).
class ShareTargetData {
 public:
  virtual ~ShareTargetData() = default;
  virtual bool Contains(ShareFormat format) = 0;
  // The web link's absolute URI; nothing when the view gives none.
  virtual std::optional<std::wstring> WebLink() = 0;
  virtual std::wstring Text() = 0;
  // The item list: its size, and taking one item out of it.
  virtual size_t StorageItemCount() = 0;
  virtual std::unique_ptr<SharedStorageItem> StorageItem(size_t index) = 0;
  virtual std::unique_ptr<ShareStorageFolder> OpenFolder(const std::wstring& path) = 0;
  // Decodes the bitmap and writes it as PNG into "shared_image.png" (a unique
  // name when taken) in the folder; returns the new file's full path.
  virtual std::wstring SaveBitmapAsPng(const std::wstring& folderPath) = 0;
  virtual void ReportCompleted() = 0;
};

class ShareActivationSource {
 public:
  enum class Kind { none, other, shareTarget };
  virtual ~ShareActivationSource() = default;
  // The kind of this process's activation (none: a normal start).
  virtual Kind ActivationKind() = 0;
  // The share operation's data; only asked for a share-target activation.
  virtual std::unique_ptr<ShareTargetData> ShareData() = 0;
};

// The share payload of the activation that `source` reads, or nothing.
// Runs on the worker thread of ReadSharePayload.
std::optional<std::string> ReadShareActivation(ShareActivationSource& source);

// The payload of the existing files named on this process's command line.
std::optional<std::string> ReadCommandLineFiles();

// The start's share payload: the activation, read on a worker thread of its
// own that initialises the multi-threaded apartment and is waited for; when it
// gives nothing (or fails), the command line. `makeSource` is called on the
// worker, after the apartment is set up.
std::optional<std::string> ReadSharePayload(
    const std::function<std::unique_ptr<ShareActivationSource>()>& makeSource);

// Creates and returns "<temp>pelorin_share\<tick count>"; empty when the
// temporary path cannot be read.
std::wstring CreateShareTempFolder();

// Appends "%02d:%02d:%02d.%03d [pid %lu] <event>" to the trace log.
void ShareTrace(const char* event);

}  // namespace host
