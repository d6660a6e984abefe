#include "host_common/share_payload.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "plugin_common/utf8.h"

namespace host {
namespace fs = std::filesystem;
namespace {

struct FileType {
  const char* extension;
  const char* type;
  const char* mimeType;
};

constexpr std::array<FileType, 17> kSharedFileTypes{{
    {"png", "image", "image/png"},       {"jpg", "image", "image/jpeg"},      {"jpeg", "image", "image/jpeg"},
    {"gif", "image", "image/gif"},       {"bmp", "image", "image/bmp"},       {"webp", "image", "image/webp"},
    {"heic", "image", "image/heic"},     {"heif", "image", "image/heif"},     {"tif", "image", "image/tiff"},
    {"tiff", "image", "image/tiff"},     {"mp4", "video", "video/mp4"},       {"m4v", "video", "video/mp4"},
    {"mov", "video", "video/quicktime"}, {"avi", "video", "video/x-msvideo"}, {"mkv", "video", "video/x-matroska"},
    {"webm", "video", "video/webm"},     {"wmv", "video", "video/x-ms-wmv"},
}};

// A small strict JSON reader: enough to check the payload's shape and read its
// string members; other values are skipped after being checked.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : _s(text) {}

  std::optional<std::vector<SharedItem>> ReadPayload() {
    std::vector<SharedItem> items;
    Space();
    if (!Take('[')) return std::nullopt;
    Space();
    if (Take(']')) return std::nullopt;  // an empty array is never a payload
    do {
      Space();
      auto item = ReadItem();
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      Space();
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    Space();
    if (_i != _s.size()) return std::nullopt;
    return items;
  }

 private:
  std::optional<SharedItem> ReadItem() {
    if (!Take('{')) return std::nullopt;
    SharedItem item;
    bool hasPath = false, hasType = false;
    Space();
    if (!Take('}')) {
      do {
        Space();
        std::string key;
        if (!ReadString(key)) return std::nullopt;
        Space();
        if (!Take(':')) return std::nullopt;
        Space();
        std::string* target = key == "path" ? &item.path : key == "type" ? &item.type
                                                     : key == "mimeType" ? &item.mimeType : nullptr;
        if (target) {
          if (!ReadString(*target)) return std::nullopt;
          hasPath |= key == "path";
          hasType |= key == "type";
        } else if (!SkipValue(0)) {
          return std::nullopt;
        }
        Space();
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    }
    if (!hasPath || !hasType || !IsKnownShareType(item.type)) return std::nullopt;
    return item;
  }

  bool SkipValue(int depth) {
    if (depth > 32 || _i >= _s.size()) return false;
    char c = _s[_i];
    std::string ignored;
    if (c == '"') return ReadString(ignored);
    if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++_i;
      Space();
      if (Take(close)) return true;
      do {
        Space();
        if (c == '{') {
          if (!ReadString(ignored)) return false;
          Space();
          if (!Take(':')) return false;
          Space();
        }
        if (!SkipValue(depth + 1)) return false;
        Space();
      } while (Take(','));
      return Take(close);
    }
    for (const char* word : {"true", "false", "null"}) {
      if (_s.compare(_i, std::char_traits<char>::length(word), word) == 0) {
        _i += std::char_traits<char>::length(word);
        return true;
      }
    }
    size_t start = _i;
    Take('-');
    while (_i < _s.size() && (std::isdigit(static_cast<unsigned char>(_s[_i])) || _s[_i] == '.' || _s[_i] == 'e' ||
                              _s[_i] == 'E' || _s[_i] == '+' || _s[_i] == '-')) {
      ++_i;
    }
    return _i > start && std::isdigit(static_cast<unsigned char>(_s[_i - 1]));
  }

  bool ReadString(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (_i < _s.size()) {
      unsigned char c = static_cast<unsigned char>(_s[_i++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (_i >= _s.size()) return false;
      char e = _s[_i++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': if (!ReadEscapedCodePoint(out)) return false; break;
        default: return false;
      }
    }
    return false;
  }

  bool ReadHex4(uint32_t& value) {
    if (_i + 4 > _s.size()) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) {
      char h = _s[_i++];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= h - '0';
      else if (h >= 'a' && h <= 'f') value |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') value |= h - 'A' + 10;
      else return false;
    }
    return true;
  }

  bool ReadEscapedCodePoint(std::string& out) {
    uint32_t cp;
    if (!ReadHex4(cp)) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF && _s.compare(_i, 2, "\\u") == 0) {
      size_t save = _i;
      _i += 2;
      uint32_t low;
      if (ReadHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else {
        _i = save;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // an unpaired surrogate
    plugin_common::AppendUtf8(out, cp);
    return true;
  }

  void Space() {
    while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\t' || _s[_i] == '\n' || _s[_i] == '\r')) ++_i;
  }
  bool Take(char c) {
    if (_i < _s.size() && _s[_i] == c) {
      ++_i;
      return true;
    }
    return false;
  }

  const std::string& _s;
  size_t _i = 0;
};

// A NUL would end the path early for the file calls (the file checked would
// not be the one named), and no path of a shared file holds a control character.
bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The one rule for a shared file, on the command line and in a received
// payload alike: a path without control characters naming an existing regular
// file (not a folder, FIFO, socket or device).
bool IsShareableFile(const std::string& path) {
  if (path.empty() || HasControlCharacter(path)) return false;
  std::error_code error;
  return fs::is_regular_file(Utf8Path(path), error);
}

// A file item's type is the one its file gives (by its name), not only what
// the payload says; so is its MIME type when one is given.
bool TypeMatchesFile(const SharedItem& item) {
  SharedItem expected;
  ClassifySharedFile(item.path, expected);
  return item.type == expected.type && (item.mimeType.empty() || item.mimeType == expected.mimeType);
}

}  // namespace

fs::path Utf8Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string PathToUtf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsKnownShareType(const std::string& type) {
  return type == "image" || type == "video" || type == "file" || type == "url" || type == "text";
}

bool IsFileShareType(const std::string& type) { return type == "image" || type == "video" || type == "file"; }

std::string LowerCaseExtension(const std::string& path) {
  size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

void ClassifySharedFile(const std::string& path, SharedItem& item) {
  const std::string extension = LowerCaseExtension(path);
  for (const FileType& row : kSharedFileTypes) {
    if (extension == row.extension) {
      item.type = row.type;
      item.mimeType = row.mimeType;
      return;
    }
  }
  item.type = "file";
  item.mimeType.clear();
}

void AppendJsonString(std::string& out, const std::string& text) {
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

std::string BuildSharePayloadJson(const std::vector<SharedItem>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    out += "{\"path\":";
    AppendJsonString(out, items[i].path);
    out += ",\"type\":";
    AppendJsonString(out, items[i].type);
    if (!items[i].mimeType.empty()) {
      out += ",\"mimeType\":";
      AppendJsonString(out, items[i].mimeType);
    }
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

std::optional<std::vector<SharedItem>> ParseSharePayload(const std::string& text) {
  return JsonReader(text).ReadPayload();
}

std::optional<std::vector<SharedItem>> ValidateReceivedPayload(const std::string& text) {
  auto items = ParseSharePayload(text);
  if (!items) return std::nullopt;
  std::vector<SharedItem> kept;
  for (SharedItem& item : *items) {
    if (IsFileShareType(item.type) && (!IsShareableFile(item.path) || !TypeMatchesFile(item))) continue;
    kept.push_back(std::move(item));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<std::string> CollectCommandLineFiles(const std::vector<std::string>& arguments) {
  std::vector<SharedItem> items;
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] == '-' || !IsShareableFile(argument)) continue;
    SharedItem item;
    item.path = argument;  // as given: a relative path stays relative
    ClassifySharedFile(item.path, item);
    items.push_back(std::move(item));
  }
  if (items.empty()) return std::nullopt;
  return BuildSharePayloadJson(items);
}

fs::path ShareRoot(const fs::path& tempFolder) { return tempFolder / "pelorin_share"; }

fs::path ShareFolderPath(const fs::path& tempFolder, uint64_t tickCount) {
  return ShareRoot(tempFolder) / std::to_string(tickCount);
}

void AppendShareTrace(const fs::path& logFile, const std::string& line, uintmax_t maxBytes) {
  std::error_code error;
  uintmax_t size = fs::file_size(logFile, error);
  if (!error && size > maxBytes) {
    std::string kept;
    {
      std::ifstream in(logFile, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(size - maxBytes / 2));
      std::getline(in, kept);  // drop the partial first line
      kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(logFile, std::ios::binary | std::ios::trunc) << kept;
  }
  std::ofstream out(logFile, std::ios::binary | std::ios::app);
  if (out) out << line << '\n';
}

}  // namespace host
