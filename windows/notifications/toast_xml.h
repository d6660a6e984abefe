#pragma once
// The toast document of a message banner, built as text in one place: every
// attribute value and text goes through escapeXml, so a title or body can
// never change the document's structure. UTF-8 in and out.

#include <optional>
#include <string>
#include <string_view>

namespace toast {

struct BannerToast {
  std::string launch;  // the chat's deep link, opened by protocol activation
  std::string title;
  std::string body;
  std::optional<std::string> picturePath;  // a local file, shown as the app logo
};

// "&", "<", ">", the double quote and the apostrophe as entities.
std::string escapeXml(std::string_view text);
// A local path as a Windows file URL: "C:\a b\c.png" -> "file:///C:/a%20b/c.png".
std::string windowsFileUrl(std::string_view path);
std::string buildBannerToastXml(const BannerToast& toast);

}  // namespace toast
