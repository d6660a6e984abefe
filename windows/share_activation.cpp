/*
 * Collects what another application shared, or the files named on the command line, into one JSON
 * payload. ReadSharePayload runs the activation on a worker thread and uses the command line when
 * that gives nothing. ReadShareActivation takes the formats in a fixed order, web link, text,
 * files, then bitmap, and the earlier results decide whether the bitmap is wanted. Each format has
 * its own exception handling, so one that fails does not lose the others. Steps are traced to a
 * log in the temp folder.
 */
#include "share_activation.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "host_common/share_payload.h"
#include "win32_text.h"

namespace host {
namespace {

std::wstring TempPath() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // When the buffer is too small, the call returns the size it needs, which the upper test
  // refuses.
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length);
}

SharedItem FileItem(const std::wstring& path) {
  SharedItem item;
  item.path = Utf16ToUtf8(path);
  ClassifySharedFile(item.path, item);
  return item;
}

// Step 8: the shared files, copied into a new per-share folder. Returns how
// many were copied; `folder` is the per-share folder when one was made.
int CollectStorageItems(ShareTargetData& data, std::vector<SharedItem>& items, std::wstring& folder) {
  // Kept outside the try block, so files copied before an exception are still counted.
  int copied = 0;
  try {
    const size_t count = data.StorageItemCount();
    if (count == 0) return 0;
    // The folder goes back through the reference, and the bitmap step can reuse it when no file
    // was copied.
    folder = CreateShareTempFolder();
    std::unique_ptr<ShareStorageFolder> storage = folder.empty() ? nullptr : data.OpenFolder(folder);
    for (size_t i = 0; i < count; ++i) {
      std::unique_ptr<SharedStorageItem> item = data.StorageItem(i);
      if (!item || !item->IsFile() || !storage) continue;  // folders are skipped
      // The inner try keeps a failed copy from ending the loop. The item is added only after
      // CopyInto returned a path.
      try {
        items.push_back(FileItem(item->CopyInto(*storage)));
        ++copied;
        ShareTrace("StorageItem copied");
      } catch (...) {
        ShareTrace("StorageItem copy FAILED");
      }
    }
  } catch (...) {
    ShareTrace("StorageItems FAILED");
  }
  return copied;
}

}  // namespace

void ShareTrace(const char* event) {
  const std::wstring temp = TempPath();
  // Without a temp folder the event is dropped, so tracing does not stop the share.
  if (temp.empty()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d [pid %lu] ", now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds, static_cast<unsigned long>(GetCurrentProcessId()));
  AppendShareTrace(std::filesystem::path(temp) / L"pelorin_share_trace.log", prefix + std::string(event),
                   kShareTraceMaxBytes);
}

std::wstring CreateShareTempFolder() {
  const std::wstring temp = TempPath();
  if (temp.empty()) return {};
  // GetTempPathW ends its path with a backslash, so the name is added directly.
  const std::wstring root = temp + L"pelorin_share";
  CreateDirectoryW(root.c_str(), nullptr);  // an existing folder is fine
  const std::wstring folder = root + L"\\" + std::to_wstring(GetTickCount64());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::optional<std::string> ReadShareActivation(ShareActivationSource& source) {
  ShareTrace("GetActivatedEventArgs...");
  switch (source.ActivationKind()) {
    case ShareActivationSource::Kind::none:
      ShareTrace("activation args: null (normal launch)");
      return std::nullopt;
    case ShareActivationSource::Kind::other:
      ShareTrace("activation kind: not ShareTarget");
      return std::nullopt;
    case ShareActivationSource::Kind::shareTarget:
      ShareTrace("activation kind: ShareTarget");
      break;
  }
  std::unique_ptr<ShareTargetData> data = source.ShareData();
  ShareTrace("got DataPackageView");
  std::vector<SharedItem> items;

  if (data->Contains(ShareFormat::webLink)) {
    ShareTrace("WebLink present, fetching...");
    try {
      if (std::optional<std::wstring> link = data->WebLink()) {
        items.push_back({Utf16ToUtf8(*link), "url", ""});
        ShareTrace("WebLink collected");
      }
    } catch (...) {
      ShareTrace("WebLink FAILED");
    }
  }
  if (data->Contains(ShareFormat::text)) {
    ShareTrace("Text present, fetching...");
    try {
      const std::wstring text = data->Text();
      // An empty text adds no item, so a share with nothing else in it still ends as none.
      if (!text.empty()) {
        items.push_back({Utf16ToUtf8(text), "text", ""});
        ShareTrace("Text collected");
      }
    } catch (...) {
      ShareTrace("Text FAILED");
    }
  }
  // The web link is added before the other formats, so looking at the first item is enough.
  const bool tookWebLink = !items.empty() && items.front().type == "url";

  std::wstring folder;
  int copied = 0;
  if (data->Contains(ShareFormat::storageItems)) {
    ShareTrace("StorageItems present, fetching...");
    copied = CollectStorageItems(*data, items, folder);
  }
  // A text does not keep the bitmap out; a web link or a copied file does.
  if (!tookWebLink && copied == 0 && data->Contains(ShareFormat::bitmap)) {
    try {
      if (folder.empty()) folder = CreateShareTempFolder();
      const std::wstring path = data->SaveBitmapAsPng(folder);
      items.push_back({Utf16ToUtf8(path), "image", "image/png"});
    } catch (...) {
      // A bitmap that cannot be saved is left out without a trace line.
    }
  }
  // Completion is reported after the data has been read and even when nothing was collected. A
  // failure here does not affect the payload.
  try {
    data->ReportCompleted();
  } catch (...) {
  }
  if (items.empty()) return std::nullopt;
  return BuildSharePayloadJson(items);
}

std::optional<std::string> ReadCommandLineFiles() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return std::nullopt;
  std::vector<std::string> arguments;
  // Argument 0 is the program's own path and is skipped.
  for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(std::wstring(argv[i])));
  LocalFree(argv);
  return CollectCommandLineFiles(arguments);
}

std::optional<std::string> ReadSharePayload(
    const std::function<std::unique_ptr<ShareActivationSource>()>& makeSource) {
  std::optional<std::string> slot;
  try {
    // The worker captures slot and makeSource by reference, which holds because the join comes
    // before this function returns.
    std::thread worker([&slot, &makeSource] {
      // Joining the multithreaded apartment on a separate thread leaves the caller's apartment
      // open: wWinMain later calls OleInitialize, which needs a single-threaded one. On failure
      // there is nothing to uninitialise.
      if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
      try {
        // The source is released at the end of the try block, before CoUninitialize closes COM on
        // this thread.
        std::unique_ptr<ShareActivationSource> source = makeSource();
        if (source) slot = ReadShareActivation(*source);
      } catch (...) {
        // The exception has to stop here, as one that leaves a thread function ends the program.
        slot.reset();  // items already collected are dropped
      }
      CoUninitialize();
    });
    worker.join();
  } catch (const std::system_error&) {
    // No worker thread: the activation is not read.
  }
  // An activation that produced no items leaves slot empty too, so it also falls through to the
  // command line.
  if (slot) return slot;
  return ReadCommandLineFiles();
}

}  // namespace host
