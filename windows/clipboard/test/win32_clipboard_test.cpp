// The Win32 clipboard reader under Wine: the registered image formats in
// their order (an empty one falls through), CF_TIFF, nothing offered, HTML
// from "text/html" first, and "HTML Format" with good and broken offsets.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../win32_clipboard.h"

using namespace win32clipboard;

namespace {

// A message-only window owns what the test puts on the clipboard.
class ClipboardFill {
 public:
  ClipboardFill() { _window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
  ~ClipboardFill() { DestroyWindow(_window); }
  // Puts each (format, bytes) on a freshly emptied clipboard.
  bool put(const std::vector<std::pair<UINT, std::string>>& items) {
    if (!OpenClipboard(_window)) return false;
    EmptyClipboard();
    bool ok = true;
    for (const auto& [format, bytes] : items) {
      // No bytes: the format is announced but never rendered, so it yields nothing.
      HGLOBAL memory = nullptr;
      if (!bytes.empty()) {
        memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
      }
      SetLastError(0);
      ok = ok && (SetClipboardData(format, memory) != nullptr || (!memory && GetLastError() == 0));
    }
    CloseClipboard();
    return ok;
  }

 private:
  HWND _window;
};

UINT Registered(const wchar_t* name) { return RegisterClipboardFormatW(name); }

std::string Text(const std::optional<Bytes>& bytes) { return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>"; }

TEST(Win32Clipboard, ImagesInTheTablesOrderWithAnEmptyFormatFallingThrough) {
  ClipboardFill fill;
  ASSERT_TRUE(fill.put({{Registered(L"JFIF"), "jpeg"}, {Registered(L"PNG"), "png"}}));
  EXPECT_TRUE(HasImage());
  auto image = ReadImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(image->extension, ".png");
  EXPECT_EQ(std::string(image->bytes.begin(), image->bytes.end()), "png");

  ASSERT_TRUE(fill.put({{Registered(L"PNG"), ""}, {Registered(L"JFIF"), "jpeg"}}));
  image = ReadImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mime, "image/jpeg");
  EXPECT_EQ(image->extension, ".jpg");

  ASSERT_TRUE(fill.put({{CF_TIFF, "II*tiff"}, {Registered(L"GIF"), ""}}));
  image = ReadImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mime, "image/tiff");
  EXPECT_TRUE(Offers("image/tiff"));
  EXPECT_FALSE(Offers("image/webp"));

  ASSERT_TRUE(fill.put({{CF_TEXT, "just text"}}));
  EXPECT_FALSE(HasImage());
  EXPECT_FALSE(ReadImage());
  EXPECT_FALSE(Offers("text/html"));

  EXPECT_TRUE(Clear());
}

// "HTML Format" around the fragment "<b>x</b>" with the given offsets.
std::string HtmlFormat(const std::string& start, const std::string& end, bool comments) {
  return "Version:0.9\r\nStartHTML:0\r\nEndHTML:0\r\nStartFragment:" + start + "\r\nEndFragment:" + end +
         "\r\n<html><body>" + (comments ? "<!--StartFragment-->" : "") + "<b>x</b>" +
         (comments ? "<!--EndFragment-->" : "") + "</body></html>";
}

TEST(Win32Clipboard, HtmlFromTextHtmlFirstThenTheHtmlFormatFragment) {
  ClipboardFill fill;
  ASSERT_TRUE(fill.put({{Registered(L"HTML Format"), HtmlFormat("0", "0", true)}, {Registered(L"text/html"), "<i>y</i>"}}));
  EXPECT_TRUE(Offers("text/html"));
  EXPECT_EQ(Text(Read("text/html")), "<i>y</i>");

  const std::string probe = HtmlFormat("00000", "00000", false);
  const size_t at = probe.find("<b>");
  char start[8];
  char end[8];
  std::snprintf(start, sizeof start, "%05zu", at);
  std::snprintf(end, sizeof end, "%05zu", at + 3);
  // Good offsets: exactly their bytes (here only the opening tag).
  ASSERT_TRUE(fill.put({{Registered(L"HTML Format"), HtmlFormat(start, end, false)}}));
  EXPECT_EQ(Text(Read("text/html")), "<b>");
  // Offsets past the payload: the fragment comments decide.
  ASSERT_TRUE(fill.put({{Registered(L"HTML Format"), HtmlFormat("100", "99999", true)}}));
  EXPECT_EQ(Text(Read("text/html")), "<b>x</b>");
  // Broken offsets and no comments: none, so plain text is pasted.
  ASSERT_TRUE(fill.put({{Registered(L"HTML Format"), HtmlFormat("-1", "abc", false)}}));
  EXPECT_EQ(Text(Read("text/html")), "<none>");
  EXPECT_TRUE(Clear());
}

}  // namespace
