#pragma once
// The Windows clipboard as the message clipboard reads it, in Win32 calls
// without Qt: HTML from the registered "text/html" (UTF-8) or the "HTML
// Format" fragment, images from the registered "PNG", "JFIF" and "GIF"
// formats and the predefined CF_TIFF (6), the image test and clearing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32clipboard {

using Bytes = std::vector<unsigned char>;

struct Image {
  std::string mime;
  std::string extension;
  Bytes bytes;
};

// Whether the clipboard offers the MIME type ("text/html", "image/png",
// "image/jpeg", "image/gif", "image/webp", "image/tiff"); WebP has no format here.
bool Offers(std::string_view mime);
// The format's bytes; for "text/html" the HTML (UTF-8). None when the format
// is not there, yields no data or the clipboard cannot be opened.
std::optional<Bytes> Read(std::string_view mime);
// The first image format with data, in the order PNG, JPEG, GIF, WebP, TIFF.
std::optional<Image> ReadImage();
bool HasImage();
// Empties the clipboard; false when it could not be opened.
bool Clear();

}  // namespace win32clipboard
