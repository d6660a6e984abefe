// The XML reader: one pass over the bytes straight into a document's records.
#include <QStringDecoder>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/api_error.h"
#include "soap/xml_document.h"

namespace app {

namespace {

// Element and attribute names, kept for the life of the process. Replies use
// a small vocabulary, and a name whose text is never freed is copied into
// every element (and out of it) without reference counting. Past the cap the
// names are ordinary strings of their document.
class NameTable {
 public:
  static QString intern(std::string_view utf8) {
    // Never destroyed: elements may outlive static destruction.
    static NameTable* const table = new NameTable;
    return table->find(utf8);
  }

 private:
  static constexpr size_t kMaxNames = 4096;
  static constexpr size_t kMaxUnits = 256 * 1024;

  QString find(std::string_view utf8) {
    const std::lock_guard lock(_mutex);
    auto it = _names.find(utf8);
    if (it == _names.end()) {
      QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
      if (_names.size() >= kMaxNames || _units + size_t(text.size()) > kMaxUnits) return text;
      _units += size_t(text.size());
      // Map nodes never move, so the kept text stays where it is.
      it = _names.emplace(std::string(utf8), std::move(text)).first;
    }
    return QString::fromRawData(it->second.constData(), it->second.size());
  }

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::mutex _mutex;
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> _names;
  size_t _units = 0;
};

// Character classes of bytes: white space, bytes that may start a name,
// bytes that may continue one.
enum : uchar { kSpace = 1, kNameStart = 2, kName = 4 };
struct Classes {
  uchar of[256] = {};
  constexpr Classes() {
    of[uchar(' ')] = of[uchar('\t')] = of[uchar('\n')] = of[uchar('\r')] = kSpace;
    for (int c = 0; c < 256; ++c) {
      const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
      const bool rest = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
      of[c] |= (start ? kNameStart : 0) | (rest ? kName : 0);
    }
  }
};
constexpr Classes kClasses{};

}  // namespace

// Reads a document in one pass straight into its records. Only the five
// predefined entities and character references are understood: a document
// type declaration, and so every entity declaration and external entity, is
// refused, as is any other reference. Line ends are read as in XML (CR LF and
// a lone CR as LF; in attribute values tab, CR and LF as a space).
class XmlTreeReader {
 public:
  static XmlElement read(const QByteArray& input) {
    const QByteArray data = asUtf8(input);
    const char* begin = data.constData();
    const char* end = begin + data.size();
    // The reader stops at a NUL byte, which XML cannot carry.
    if (const void* nul = std::memchr(begin, 0, size_t(data.size()))) end = static_cast<const char*>(nul);
    const char* start = begin;
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) start += 3;
    if (size_t(end - begin) >= size_t(std::numeric_limits<quint32>::max()) - 64) {
      throw XmlReadError("the document is larger than 4 GiB");
    }
    auto document = std::make_unique<detail::XmlDocument>();
    XmlTreeReader reader(*document, begin, end);
    reader._stoppedAtNul = end != begin + data.size();
    reader.run(start);
    // A long text may close after later records were written.
    std::sort(document->longTexts.begin(), document->longTexts.end());
    document->text.trim();
    document->attributeText.trim();
    document->trimElements();
    XmlElement root;
    root._index = 0;
    root._document = document.release();
    root._document->references.store(1, std::memory_order_relaxed);
    return root;
  }

 private:
  static constexpr int kMaxDepth = 256;
  static constexpr size_t kGuessedChildren = 32;

  enum Fault {
    kUnrecognizedTag,
    kBadPi,
    kBadComment,
    kBadCdata,
    kBadDoctype,
    kBadStartElement,
    kBadAttribute,
    kBadEndElement,
    kEndElementMismatch,
    kNoDocumentElement,
  };

  static bool isSpace(char c) { return kClasses.of[uchar(c)] & kSpace; }
  static bool isNameStart(char c) { return kClasses.of[uchar(c)] & kNameStart; }
  static bool isName(char c) { return kClasses.of[uchar(c)] & kName; }

  // Documents in UTF-16 or UTF-32 (told by a byte order mark or by how "<"
  // or "<?" is written) or declared as Latin-1 are read as their UTF-8 text.
  static QByteArray asUtf8(const QByteArray& data) {
    if (data.size() < 4) return data;
    const uchar d0 = uchar(data[0]), d1 = uchar(data[1]), d2 = uchar(data[2]), d3 = uchar(data[3]);
    std::optional<QStringDecoder::Encoding> encoding;
    if (d0 == 0 && d1 == 0 && d2 == 0xFE && d3 == 0xFF) encoding = QStringDecoder::Utf32BE;
    else if (d0 == 0xFF && d1 == 0xFE && d2 == 0 && d3 == 0) encoding = QStringDecoder::Utf32LE;
    else if (d0 == 0xFE && d1 == 0xFF) encoding = QStringDecoder::Utf16BE;
    else if (d0 == 0xFF && d1 == 0xFE) encoding = QStringDecoder::Utf16LE;
    else if (d0 == 0xEF && d1 == 0xBB && d2 == 0xBF) return data;
    else if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == 0x3C) encoding = QStringDecoder::Utf32BE;
    else if (d0 == 0x3C && d1 == 0 && d2 == 0 && d3 == 0) encoding = QStringDecoder::Utf32LE;
    else if (d0 == 0 && d1 == 0x3C) encoding = QStringDecoder::Utf16BE;
    else if (d0 == 0x3C && d1 == 0) encoding = QStringDecoder::Utf16LE;
    if (encoding) {
      QStringDecoder decoder(*encoding);
      return QString(decoder(data)).toUtf8();
    }
    if (declaresLatin1(data)) return QString::fromLatin1(data).toUtf8();
    return data;
  }

  // Whether the document starts with a declaration whose encoding (the first
  // "en" in it) is "latin1" or "iso-8859-1", in any case.
  static bool declaresLatin1(const QByteArray& data) {
    if (data.size() < 6 || !data.startsWith("<?xml") || !isSpace(data[5])) return false;
    const qsizetype size = data.size();
    for (qsizetype i = 6; i + 1 < size; ++i) {
      if (data[i] == '?') return false;
      if (data[i] != 'e' || data[i + 1] != 'n') continue;
      if (i + 8 > size || QByteArrayView(data).sliced(i, 8) != "encoding") return false;
      qsizetype at = i + 8;
      while (at < size && isSpace(data[at])) ++at;
      if (at == size || data[at] != '=') return false;
      ++at;
      while (at < size && isSpace(data[at])) ++at;
      const char quote = at < size && data[at] == '"' ? '"' : '\'';
      if (at == size || data[at] != quote) return false;
      const qsizetype start = ++at;
      while (at < size && isName(data[at])) ++at;
      if (at == size || data[at] != quote) return false;
      const QByteArray value = data.mid(start, at - start).toLower();
      return value == "latin1" || value == "iso-8859-1";
    }
    return false;
  }

  XmlTreeReader(detail::XmlDocument& document, const char* begin, const char* end)
      : _document(document), _begin(begin), _end(end) {
    const auto [starts, equalSigns] = countTags(begin, end);
    document.allocateElements(starts);
    document.attributes.reserve(equalSigns);
    document.attributeOwners.reserve(std::min(starts, equalSigns));
    // Text never has more UTF-16 units than the document has bytes; the
    // pages that stay unused are given back when the read ends. Sixteen more
    // let the copying loop write whole blocks.
    document.text.reserveMore(size_t(end - begin) + 16);
    _open.reserve(kMaxDepth + 1);
  }

  // How many '<' open something other than an end tag, a comment or
  // declaration, or an instruction (at least as many as there are
  // elements), and how many '=' there are (at least as many as attributes).
  // Sixteen bytes at a time where SSE2 is there: each lane counts its
  // matches in a byte for up to 255 blocks, then the lanes are summed.
  static std::pair<size_t, size_t> countTags(const char* p, const char* end) {
    size_t starts = 0;
    size_t equalSigns = 0;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i eq = _mm_set1_epi8('=');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i bang = _mm_set1_epi8('!');
    const __m128i question = _mm_set1_epi8('?');
    const __m128i zero = _mm_setzero_si128();
    const auto laneSum = [zero](__m128i counts) {
      const __m128i sums = _mm_sad_epu8(counts, zero);
      return size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    while (end - p > 16) {
      __m128i startCounts = zero;
      __m128i equalCounts = zero;
      for (int block = 0; block < 255 && end - p > 16; ++block, p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, slash), _mm_cmpeq_epi8(next, bang)),
                                           _mm_cmpeq_epi8(next, question));
        // A match is all ones (-1): subtracting it counts one.
        startCounts = _mm_sub_epi8(startCounts, _mm_andnot_si128(other, _mm_cmpeq_epi8(here, lt)));
        equalCounts = _mm_sub_epi8(equalCounts, _mm_cmpeq_epi8(here, eq));
      }
      starts += laneSum(startCounts);
      equalSigns += laneSum(equalCounts);
    }
#endif
    for (; p < end; ++p) {
      equalSigns += *p == '=';
      if (*p != '<') continue;
      const char next = p + 1 < end ? p[1] : '\0';
      starts += next != '/' && next != '!' && next != '?';
    }
    return {starts, equalSigns};
  }

  [[noreturn]] void fail(Fault fault, const char* at) const {
    static const char* const kText[] = {
        "Could not determine tag type",
        "Error parsing document declaration/processing instruction",
        "Error parsing comment",
        "Error parsing CDATA section",
        "Error parsing document type declaration",
        "Error parsing start element tag",
        "Error parsing element attribute",
        "Error parsing end element tag",
        "Start-end tags mismatch",
        "No document element found",
    };
    // A fault at the end of the data is reported at its last byte.
    if (at == _end && _end != _begin && !_stoppedAtNul && fault != kNoDocumentElement) --at;
    throw XmlReadError("malformed XML at offset " + std::to_string(at - _begin) + ": " + kText[fault]);
  }

  void run(const char* p) {
    while (true) {
      if (_open.empty()) {
        // Outside the root only markup counts: other text is passed over.
        p = static_cast<const char*>(std::memchr(p, '<', size_t(_end - p)));
        if (!p) break;
      } else {
        p = readText(p);
        if (p == _end) break;
      }
      if (p + 1 == _end) fail(kUnrecognizedTag, p + 1);
      const char c = p[1];
      if (isNameStart(c)) p = readStartTag(p);
      else if (c == '/') p = readEndTag(p);
      else if (c == '?') p = skipInstruction(p);
      else if (c == '!') p = readMarkupDeclaration(p);
      else fail(kUnrecognizedTag, p + 1);
    }
    if (!_open.empty()) fail(kEndElementMismatch, _end);
    if (!_rootSeen) fail(kNoDocumentElement, _end);
  }

  const char* skipSpace(const char* p) const {
    while (p < _end && isSpace(*p)) ++p;
    return p;
  }

  const char* find(const char* p, std::string_view what) const {
    const std::string_view rest(p, size_t(_end - p));
    const size_t at = rest.find(what);
    return at == std::string_view::npos ? nullptr : p + at;
  }

  const char* skipInstruction(const char* p) {
    const char* q = p + 2;
    if (q == _end || !isNameStart(*q)) fail(kBadPi, q);
    while (q < _end && isName(*q)) ++q;
    if (q == _end) fail(kBadPi, q);
    const char* close = find(q, "?>");
    if (!close) fail(kBadPi, _end);
    return close + 2;
  }

  const char* readMarkupDeclaration(const char* p) {
    const char* q = p + 2;
    const std::string_view rest(q, size_t(_end - q));
    if (rest.starts_with('-')) {
      if (!rest.starts_with("--")) fail(kBadComment, q + 1);
      const char* close = find(q + 2, "-->");
      if (!close) fail(kBadComment, _end);
      return close + 3;
    }
    if (rest.starts_with('[')) {
      if (!rest.starts_with("[CDATA[")) fail(kBadCdata, q + 1);
      const char* content = q + 7;
      const char* close = find(content, "]]>");
      if (!close) fail(kBadCdata, content);
      if (!_open.empty()) readCdata(content, close);
      return close + 3;
    }
    if (rest.starts_with("DOCTYPE")) {
      if (!_open.empty()) fail(kBadDoctype, p);
      throw XmlReadError("document type declarations are refused");
    }
    fail(kUnrecognizedTag, q);
  }

  struct Open {
    quint32 index;
    quint32 nameLength;
    const char* name;  // as written, for the end tag
    int nameId;
    quint32 children = 0;
    int lastChild = -1;
  };

  const char* readStartTag(const char* p) {
    const char* name = p + 1;
    const char* q = name + 1;
    while (q < _end && isName(*q)) ++q;
    const quint32 nameLength = quint32(q - name);
    if (_open.empty()) {
      if (_rootSeen) throw XmlReadError("more than one root element");
      _rootSeen = true;
    }
    if (int(_open.size()) > kMaxDepth) throw XmlReadError("elements nested too deeply");

    detail::XmlDocument& d = _document;
    if (d.elementCount == d.elementCapacity) throw XmlReadError("more elements than start tags");
    const quint32 index = quint32(d.elementCount++);
    int nameId;
    if (_open.empty()) {
      nameId = nameIndex(name, nameLength, -1);
    } else {
      // Names repeat, and so do their sequences (every record of a list has
      // the same elements), so the k-th child's name is first compared with
      // the k-th child's name of the last element of the parent's name.
      // Past the first few children (a long list) the guess is the previous
      // sibling's name.
      Open& parent = _open.back();
      const size_t k = parent.children++;
      const std::vector<int>& last = _nameInfo[size_t(parent.nameId)].lastChildren;
      const int guess = k < last.size() ? last[k] : k >= kGuessedChildren ? parent.lastChild : -1;
      nameId = nameIndex(name, nameLength, guess);
      parent.lastChild = nameId;
      if (k < kGuessedChildren) {
        // Looked up again: nameIndex may have grown the list.
        std::vector<int>& seen = _nameInfo[size_t(parent.nameId)].lastChildren;
        if (k < seen.size()) seen[k] = nameId;
        else seen.push_back(nameId);
      }
    }
    XmlElement* record = new (d.elements + index) XmlElement;
    record->_index = index;
    record->_subtreeSize = 1;
    record->_record = {quint32(d.text.size()), 0};
    if (quint32(nameId) >= detail::kFarName) d.farNames.emplace_back(index, quint32(nameId));
    const size_t firstAttribute = d.attributes.size();

    bool open = false;
    if (q == _end) fail(kBadStartElement, q);
    if (*q == '>') {
      open = true;
      ++q;
    } else if (*q == '/') {
      if (q + 1 == _end || q[1] != '>') fail(kBadStartElement, q + 1);
      q += 2;
    } else if (!isSpace(*q)) {
      fail(kBadStartElement, q + 1);
    } else {
      while (true) {
        q = skipSpace(q);
        if (q == _end) fail(kBadStartElement, q);
        if (isNameStart(*q)) {
          q = readAttribute(q);
        } else if (*q == '/') {
          if (q + 1 == _end || q[1] != '>') fail(kBadStartElement, q + 1);
          q += 2;
          break;
        } else if (*q == '>') {
          open = true;
          ++q;
          break;
        } else {
          fail(kBadStartElement, q);
        }
      }
    }
    const bool hasAttributes = d.attributes.size() != firstAttribute;
    if (hasAttributes) d.attributeOwners.emplace_back(index, quint32(firstAttribute));
    record->_record.packed = detail::packRecord(quint32(nameId), 0, hasAttributes);
    if (open) _open.push_back({index, nameLength, name, nameId});
    return q;
  }

  const char* readAttribute(const char* q) {
    const char* name = q++;
    while (q < _end && isName(*q)) ++q;
    const int nameId = nameIndex(name, size_t(q - name), -1);
    q = skipSpace(q);
    if (q == _end || *q != '=') fail(kBadAttribute, q == _end ? q : q + 1);
    q = skipSpace(q + 1);
    if (q == _end || (*q != '"' && *q != '\'')) fail(kBadAttribute, q);
    const char quote = *q++;
    const char* close = static_cast<const char*>(std::memchr(q, quote, size_t(_end - q)));
    if (!close) fail(kBadAttribute, q);
    detail::Utf16Store& out = _document.attributeText;
    const size_t begin = out.size();
    out.reserveMore(size_t(close - q));
    out.setEnd(writeAttributeValue(out.end(), q, close));
    _document.attributes.push_back({quint32(nameId), quint32(begin), quint32(out.size() - begin)});
    q = close + 1;
    if (q < _end && isNameStart(*q)) fail(kBadAttribute, q);
    return q;
  }

  const char* readEndTag(const char* p) {
    const char* q = p + 2;
    if (_open.empty()) fail(kEndElementMismatch, q);
    const Open& top = _open.back();
    const char* name = top.name;
    const char* const nameEnd = name + top.nameLength;
    while (q < _end && isName(*q)) {
      if (name == nameEnd || *q != *name) fail(kEndElementMismatch, p + 2);
      ++q;
      ++name;
    }
    if (name != nameEnd) fail(kEndElementMismatch, q);
    q = skipSpace(q);
    if (q == _end || *q != '>') fail(kBadEndElement, q);

    detail::XmlDocument& d = _document;
    XmlElement& record = d.elements[top.index];
    const quint32 textSize = quint32(d.text.size()) - record._record.textBegin;
    record._subtreeSize = quint32(d.elementCount - top.index);
    record._record.packed = (record._record.packed & (detail::kFarName | detail::kHasAttributes)) | (std::min(textSize, detail::kLongText) << 16);
    if (textSize >= detail::kLongText) d.longTexts.emplace_back(top.index, textSize);
    _open.pop_back();
    return q + 1;
  }

  // Element text up to the next '<' or the end.
  const char* readText(const char* p) {
    char16_t* out = _document.text.end();
    while (true) {
#if defined(__SSE2__)
      // ASCII without '<', '&' or CR is copied as it stands, sixteen bytes
      // at a time (the store has room for a whole block past the end).
      const __m128i lt = _mm_set1_epi8('<');
      const __m128i amp = _mm_set1_epi8('&');
      const __m128i cr = _mm_set1_epi8('\r');
      const __m128i zero = _mm_setzero_si128();
      while (_end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, lt), _mm_cmpeq_epi8(chunk, amp)), _mm_cmpeq_epi8(chunk, cr));
        const unsigned mask = unsigned(_mm_movemask_epi8(special)) | unsigned(_mm_movemask_epi8(chunk));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk, zero));
        if (mask == 0) {
          p += 16;
          out += 16;
          continue;
        }
        const int n = std::countr_zero(mask);
        p += n;
        out += n;
        break;
      }
#endif
      while (p < _end && uchar(*p) < 0x80 && *p != '<' && *p != '&' && *p != '\r') *out++ = char16_t(uchar(*p++));
      if (p == _end || *p == '<') break;
      if (*p == '\r') {
        *out++ = u'\n';
        if (++p < _end && *p == '\n') ++p;
      } else if (*p == '&') {
        p = expandReference(out, p, '<');
      } else {
        // A run with other bytes goes to the decoder whole, up to the next
        // byte handled here. A run starts and ends next to an ASCII byte,
        // which ends every sequence, so the decoder gives the same
        // characters as it would for the whole text.
        const char* stop = p + 1;
        while (stop < _end && *stop != '<' && *stop != '&' && *stop != '\r') ++stop;
        out = decode(out, p, stop);
        p = stop;
      }
    }
    _document.text.setEnd(out);
    return p;
  }

  // CDATA content: no references, line ends read as in text.
  void readCdata(const char* p, const char* end) {
    detail::Utf16Store& text = _document.text;
    char16_t* out = text.end();
    while (p < end) {
      while (p < end && uchar(*p) < 0x80 && *p != '\r') *out++ = char16_t(uchar(*p++));
      if (p == end) break;
      if (*p == '\r') {
        *out++ = u'\n';
        if (++p < end && *p == '\n') ++p;
        continue;
      }
      const char* stop = p + 1;
      while (stop < end && *stop != '\r') ++stop;
      out = decode(out, p, stop);
      p = stop;
    }
    text.setEnd(out);
  }

  // An attribute value between its quotes: references expanded, tab, CR, LF
  // and CR LF read as one space each.
  char16_t* writeAttributeValue(char16_t* out, const char* p, const char* end) {
    const auto special = [](char c) { return uchar(c) >= 0x80 || c == '&' || c == '\t' || c == '\n' || c == '\r'; };
    while (p < end) {
      while (p < end && !special(*p)) *out++ = char16_t(uchar(*p++));
      if (p == end) break;
      if (*p == '&') {
        p = expandReference(out, p, end);
      } else if (uchar(*p) < 0x80) {
        *out++ = u' ';
        if (*p++ == '\r' && p < end && *p == '\n') ++p;
      } else {
        const char* stop = p + 1;
        while (stop < end && (uchar(*stop) >= 0x80 || !special(*stop))) ++stop;
        out = decode(out, p, stop);
        p = stop;
      }
    }
    return out;
  }

  char16_t* decode(char16_t* out, const char* p, const char* end) {
    return reinterpret_cast<char16_t*>(_utf8.appendToBuffer(reinterpret_cast<QChar*>(out), QByteArrayView(p, end - p)));
  }

  // The reference at amp, which ends at the first ';' within twelve bytes,
  // before stop (or, in text, before the next '<'); the expansion is never
  // longer than the reference. Any reference but the predefined entities and
  // character references is refused.
  template <typename Stop>
  const char* expandReference(char16_t*& out, const char* amp, Stop stop) {
    const char* limit = std::min(_end, amp + 13);
    if constexpr (std::is_pointer_v<Stop>) limit = std::min(limit, stop);
    const char* semi = amp + 1;
    while (semi < limit && *semi != ';') {
      if constexpr (!std::is_pointer_v<Stop>) {
        if (*semi == stop) break;
      }
      ++semi;
    }
    if (semi == limit || *semi != ';') throw XmlReadError("malformed entity reference");
    const std::string_view ref(amp + 1, size_t(semi - amp - 1));
    if (ref == "amp") *out++ = u'&';
    else if (ref == "lt") *out++ = u'<';
    else if (ref == "gt") *out++ = u'>';
    else if (ref == "quot") *out++ = u'"';
    else if (ref == "apos") *out++ = u'\'';
    else if (ref.size() > 1 && ref[0] == '#') out = appendCodePoint(out, charReference(ref.substr(1)));
    else throw XmlReadError("entity references other than the predefined ones are refused");
    return semi + 1;
  }

  static char16_t* appendCodePoint(char16_t* out, char32_t cp) {
    if (QChar::requiresSurrogates(cp)) {
      *out++ = QChar::highSurrogate(cp);
      *out++ = QChar::lowSurrogate(cp);
    } else {
      *out++ = char16_t(cp);
    }
    return out;
  }

  static char32_t charReference(std::string_view digits) {
    const bool hex = digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) throw XmlReadError("malformed character reference");
    char32_t cp = 0;
    for (char c : digits) {
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) throw XmlReadError("malformed character reference");
      cp = cp * (hex ? 16 : 10) + char32_t(v);
      if (cp > 0x10FFFF) throw XmlReadError("character reference out of range");
    }
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp < 0xD800) ||
                         (cp >= 0xE000 && cp != 0xFFFE && cp != 0xFFFF);
    if (!allowed) throw XmlReadError("character reference to a character XML does not allow");
    return cp;
  }

  // The distinct names of the document, each looked up once in NameTable.
  struct NameInfo {
    std::string_view utf8;  // into the document being read
    std::vector<int> lastChildren;
  };

  int nameIndex(const char* utf8, size_t size, int guess) {
    if (guess >= 0) {
      const std::string_view known = _nameInfo[size_t(guess)].utf8;
      if (known.size() == size && std::memcmp(known.data(), utf8, size) == 0) return guess;
    }
    const std::string_view key(utf8, size);
    const auto it = _names.find(key);
    if (it != _names.end()) return it->second;
    const int index = int(_nameInfo.size());
    _document.names.push_back(NameTable::intern(key));
    _nameInfo.push_back({key, {}});
    _names.emplace(key, index);
    return index;
  }

  detail::XmlDocument& _document;
  const char* const _begin;
  const char* const _end;
  bool _rootSeen = false;
  bool _stoppedAtNul = false;
  std::vector<Open> _open;
  QStringDecoder _utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
  std::vector<NameInfo> _nameInfo;
  std::unordered_map<std::string_view, int> _names;
};

XmlElement parseXmlDocument(const QByteArray& data) {
  return XmlTreeReader::read(data);
}

}  // namespace app
