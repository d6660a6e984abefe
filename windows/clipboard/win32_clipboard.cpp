/*
 * Reads HTML and images from the Windows clipboard and empties it. Read, ReadImage and Clear hold
 * the clipboard open through a scope object and give up when it cannot be opened, while Offers and
 * HasImage ask without opening it. MIME names are mapped to clipboard format numbers, and the
 * bytes are copied out of global memory, so a result stays valid after the clipboard is closed.
 */
#include "win32_clipboard.h"

#include <windows.h>

#include <array>
#include <cstring>

#include "host_common/html_clipboard_format.h"

namespace win32clipboard {

namespace {

struct Format {
  const char* mime;
  const char* extension;
};
// ReadImage tries these from the top. WebP maps to format 0, so its entry never matches.
constexpr std::array<Format, 5> kImages{{{"image/png", ".png"},
                                         {"image/jpeg", ".jpg"},
                                         {"image/gif", ".gif"},
                                         {"image/webp", ".webp"},
                                         {"image/tiff", ".tiff"}}};

// Registering a known name again returns the same number, so none is cached.
UINT Registered(const wchar_t* name) { return RegisterClipboardFormatW(name); }

// The clipboard format of a MIME type; 0 when there is none.
UINT FormatOf(std::string_view mime) {
  if (mime == "image/png") return Registered(L"PNG");
  if (mime == "image/jpeg") return Registered(L"JFIF");
  if (mime == "image/gif") return Registered(L"GIF");
  if (mime == "image/tiff") return CF_TIFF;
  return 0;
}

// Open for the lifetime of the object; another program may hold the
// clipboard for a moment, so opening is tried a few times.
class OpenClipboardScope {
 public:
  OpenClipboardScope() {
    // Five failed tries, each followed by a 10 ms sleep, block the caller for about 50 ms.
    for (int i = 0; i < 5 && !_open; ++i) {
      _open = OpenClipboard(nullptr) != FALSE;
      if (!_open) Sleep(10);
    }
  }
  ~OpenClipboardScope() {
    if (_open) CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  bool open() const { return _open; }

 private:
  bool _open = false;
};

// The bytes of a format on the open clipboard (its global memory's size).
std::optional<Bytes> Data(UINT format) {
  if (format == 0 || !IsClipboardFormatAvailable(format)) return std::nullopt;
  HANDLE handle = GetClipboardData(format);
  if (!handle) return std::nullopt;
  const SIZE_T size = GlobalSize(handle);
  const void* p = size ? GlobalLock(handle) : nullptr;
  // A format that is there but has no readable memory gives empty bytes, not none; ReadImage
  // relies on this to move on.
  if (!p) return Bytes();
  Bytes bytes(static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + size);
  GlobalUnlock(handle);
  return bytes;
}

// Text formats end at their first NUL (the global block may be larger).
std::string_view AsText(const Bytes& bytes) {
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  // For example, a 5-byte block holding "<i>" and two NULs gives 3 characters; without a NUL the
  // whole block counts.
  const void* nul = std::memchr(begin, 0, bytes.size());
  return std::string_view(begin, nul ? static_cast<const char*>(nul) - begin : bytes.size());
}

std::optional<Bytes> Html() {
  // Once "text/html" gives bytes, even empty ones, "HTML Format" is not consulted.
  if (auto html = Data(Registered(L"text/html"))) {
    const std::string_view text = AsText(*html);
    return Bytes(text.begin(), text.end());
  }
  const auto payload = Data(Registered(L"HTML Format"));
  if (!payload) return std::nullopt;
  const auto fragment = host::HtmlFormatFragment(AsText(*payload));
  if (!fragment) return std::nullopt;
  return Bytes(fragment->begin(), fragment->end());
}

bool Available(std::string_view mime) {
  if (mime == "text/html")
    return IsClipboardFormatAvailable(Registered(L"text/html")) || IsClipboardFormatAvailable(Registered(L"HTML Format"));
  const UINT format = FormatOf(mime);
  return format != 0 && IsClipboardFormatAvailable(format);
}

}  // namespace

bool Offers(std::string_view mime) { return Available(mime); }

std::optional<Bytes> Read(std::string_view mime) {
  OpenClipboardScope scope;
  if (!scope.open()) return std::nullopt;
  if (mime == "text/html") return Html();
  return Data(FormatOf(mime));
}

std::optional<Image> ReadImage() {
  OpenClipboardScope scope;
  if (!scope.open()) return std::nullopt;
  for (const Format& f : kImages) {
    std::optional<Bytes> bytes = Data(FormatOf(f.mime));
    if (bytes && !bytes->empty()) return Image{f.mime, f.extension, std::move(*bytes)};
  }
  return std::nullopt;
}

// Tests only what is announced, so this can be true while ReadImage finds no data.
bool HasImage() {
  for (const Format& f : kImages) {
    if (Available(f.mime)) return true;
  }
  return false;
}

bool Clear() {
  OpenClipboardScope scope;
  return scope.open() && EmptyClipboard() != FALSE;
}

}  // namespace win32clipboard
