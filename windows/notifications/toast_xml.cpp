/*
 * Assembles the toast XML by joining fixed markup with escaped values. A picture path passes
 * through two encodings, first into a file URL and then into XML text.
 */
#include "toast_xml.h"

namespace toast {

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input means that the "&" of an added entity is not escaped again.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string windowsFileUrl(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file:///";
  for (const char ch : path) {
    // The byte must be unsigned: a negative char shifted right would index outside the hex table.
    // Byte 0xC3 gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') out += '/';
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             std::string_view("-._~/:").find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string buildBannerToastXml(const BannerToast& t) {
  std::string xml = "<toast activationType=\"protocol\" launch=\"" + escapeXml(t.launch) + "\">";
  xml += "<visual><binding template=\"ToastGeneric\">";
  xml += "<text>" + escapeXml(t.title) + "</text>";
  xml += "<text>" + escapeXml(t.body) + "</text>";
  // Without a picture the image element is left out altogether.
  if (t.picturePath) {
    xml += "<image placement=\"appLogoOverride\" hint-crop=\"circle\" src=\"" + escapeXml(windowsFileUrl(*t.picturePath)) + "\"/>";
  }
  xml += "</binding></visual></toast>";
  return xml;
}

}  // namespace toast
