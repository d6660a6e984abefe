#include "markdown_inlines.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

#include "markdown_arena.h"
#include "markdown_text.h"

namespace kit::markdown::detail {

namespace {

// ---- Scanners shared by links and reference definitions ----

void skipSpacesOneNewline(const QString& s, qsizetype& pos) {
  while (pos < s.size() && isSpaceOrTab(s[pos])) ++pos;
  if (pos < s.size() && s[pos] == u'\n') {
    ++pos;
    while (pos < s.size() && isSpaceOrTab(s[pos])) ++pos;
  }
}

// "[...]" at `pos`: its length with the brackets, or 0.
qsizetype scanLinkLabel(const QString& s, qsizetype pos) {
  if (pos >= s.size() || s[pos] != u'[') return 0;
  int units = 0;
  for (qsizetype i = pos + 1; i < s.size();) {
    const QChar c = s[i];
    if (c == u'\\' && i + 1 < s.size()) {
      i += 2;
    } else if (c == u'[') {
      return 0;
    } else if (c == u']') {
      return i + 1 - pos;
    } else {
      ++i;
    }
    if (++units > 999) return 0;
  }
  return 0;
}

bool scanLinkDestination(const QString& s, qsizetype& pos, QString* out) {
  if (pos < s.size() && s[pos] == u'<') {
    for (qsizetype i = pos + 1; i < s.size();) {
      const QChar c = s[i];
      if (c == u'\\' && i + 1 < s.size() && s[i + 1] != u'\n') {
        i += 2;
      } else if (c == u'>') {
        *out = normalizeUri(unescapeString(s.mid(pos + 1, i - pos - 1)));
        pos = i + 1;
        return true;
      } else if (c == u'<' || c == u'\n') {
        return false;
      } else {
        ++i;
      }
    }
    return false;
  }
  qsizetype i = pos;
  int parens = 0;
  while (i < s.size()) {
    const QChar c = s[i];
    if (c == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
      i += 2;
    } else if (c == u'(') {
      if (++parens > kMaxLinkParentheses) return false;
      ++i;
    } else if (c == u')') {
      if (parens < 1) break;
      --parens;
      ++i;
    } else if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
      break;
    } else {
      ++i;
    }
  }
  if (i == pos && (i >= s.size() || s[i] != u')')) return false;
  if (parens != 0) return false;
  *out = normalizeUri(unescapeString(s.mid(pos, i - pos)));
  pos = i;
  return true;
}

bool scanLinkTitle(const QString& s, qsizetype& pos, QString* out) {
  if (pos >= s.size()) return false;
  const QChar open = s[pos];
  const QChar close = open == u'"' ? u'"' : open == u'\'' ? u'\'' : open == u'(' ? u')' : QChar();
  if (close.isNull()) return false;
  for (qsizetype i = pos + 1; i < s.size();) {
    const QChar c = s[i];
    if (c == u'\\' && i + 1 < s.size()) {
      i += 2;
    } else if (c == close) {
      *out = unescapeString(s.mid(pos + 1, i - pos - 1));
      pos = i + 1;
      return true;
    } else if (close == u')' && c == u'(') {
      return false;
    } else {
      ++i;
    }
  }
  return false;
}

// ---- Unicode classes of the delimiter-run rules ----

char32_t codePointAt(const QString& s, qsizetype i) {
  if (i < 0 || i >= s.size()) return U'\n';
  const QChar c = s[i];
  if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) return QChar::surrogateToUcs4(c, s[i + 1]);
  return c.unicode();
}

char32_t codePointBefore(const QString& s, qsizetype i) {
  if (i <= 0) return U'\n';
  const QChar c = s[i - 1];
  if (c.isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate()) return QChar::surrogateToUcs4(s[i - 2], c);
  return c.unicode();
}

bool isUnicodeWhitespace(char32_t c) {
  if (c == 9 || c == 10 || c == 12 || c == 13 || c == 32) return true;
  // The only space separator in ASCII is the space itself.
  return c >= 128 && QChar::category(c) == QChar::Separator_Space;
}

bool isUnicodePunctuation(char32_t c) {
  if (c < 128) return isAsciiPunctuation(QChar(char16_t(c)));
  switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    default:
      return false;
  }
}

// ---- The inline tree under construction ----

struct INode {
  // A group holds pairs too deep to wrap: its children stand in its place, so
  // it adds no level, and an enclosing pair walks it as one node.
  enum Kind : char { Text, Element, Prebuilt, Group } kind = Text;
  bool raw = false;     // text kept as given (not escaped)
  bool pinned = false;  // a delimiter or bracket marker: never merged into
  bool hasChildren = true;
  int height = 1;  // levels of the output tree (a group's are its children's)
  QString text;
  QString tag;
  QList<QPair<QString, QString>> attributes;
  Node* prebuilt = nullptr;  // in the scratch's arena
  INode* parent = nullptr;
  INode* first = nullptr;
  INode* last = nullptr;
  INode* prev = nullptr;
  INode* next = nullptr;

  void unlink() {
    if (prev) prev->next = next;
    else if (parent) parent->first = next;
    if (next) next->prev = prev;
    else if (parent) parent->last = prev;
    parent = prev = next = nullptr;
  }
  void append(INode* child) {
    child->unlink();
    child->parent = this;
    child->prev = last;
    if (last) last->next = child;
    else first = child;
    last = child;
  }
  void prepend(INode* child) {
    child->unlink();
    child->parent = this;
    child->next = first;
    if (first) first->prev = child;
    else last = child;
    first = child;
  }
  void insertAfter(INode* sibling) {
    sibling->unlink();
    sibling->parent = parent;
    sibling->prev = this;
    sibling->next = next;
    if (next) next->prev = sibling;
    else if (parent) parent->last = sibling;
    next = sibling;
  }
};

struct Delimiter {
  qsizetype order = 0;  // position among all delimiters of the text
  QChar marker;
  int count = 0;
  int original = 0;
  bool canOpen = false;
  bool canClose = false;
  int custom = -1;  // index of the delimiter syntax; -1 for "*" and "_"
  INode* node = nullptr;
  Delimiter* prev = nullptr;
  Delimiter* next = nullptr;
};

struct Bracket {
  INode* node = nullptr;
  Bracket* prev = nullptr;
  Delimiter* prevDelimiter = nullptr;
  qsizetype index = 0;
  bool image = false;
  bool active = true;
  bool bracketAfter = false;
  int depth = 1;
};

// The characters the standard inline syntaxes start at, as bits of ASCII.
constexpr std::array<quint64, 2> kStandardSpecials = [] {
  std::array<quint64, 2> bits{0, 0};
  for (char16_t c : std::u16string_view(u"\n\\`*_[!]<&")) bits[c >> 6] |= quint64(1) << (c & 63);
  return bits;
}();

// The characters an inline syntax of a document starts at: the standard ones
// and the custom markers, as bits of ASCII characters (markers beyond ASCII,
// if any, in a short list), read at every character of a text.
class SpecialChars {
 public:
  explicit SpecialChars(const DocumentOptions& options) {
    for (const DelimiterSyntax& d : options.delimiterSyntaxes) {
      const char16_t m = d.marker.unicode();
      if (m < 128) _markers[m >> 6] |= quint64(1) << (m & 63);
      else _wideMarkers.append(d.marker);
    }
    _specials[0] = kStandardSpecials[0] | _markers[0];
    _specials[1] = kStandardSpecials[1] | _markers[1];
  }
  bool isCustomMarker(QChar c) const { return c.unicode() < 128 ? hasBit(_markers, c.unicode()) : isWideMarker(c); }
  // A standard special character or a custom marker.
  bool isSpecial(QChar c) const { return c.unicode() < 128 ? hasBit(_specials, c.unicode()) : isWideMarker(c); }

 private:
  static bool hasBit(const quint64* bits, char16_t c) { return (bits[c >> 6] >> (c & 63)) & 1; }
  bool isWideMarker(QChar c) const {
    for (QChar m : _wideMarkers)
      if (m == c) return true;
    return false;
  }
  quint64 _markers[2] = {0, 0};
  quint64 _specials[2] = {0, 0};
  QVarLengthArray<QChar, 2> _wideMarkers;
};

// Whether a text is one run of plain text: no special character, and no
// inline syntax may start in it. Its nodes are then its escaped text alone.
bool isPlainText(const QString& text, const DocumentOptions& options, const SpecialChars& specials) {
  if (text.isEmpty()) return true;
  for (QChar c : text)
    if (specials.isSpecial(c)) return false;
  for (const auto& syntax : options.inlineSyntaxes)
    if (syntax->nextStart(text, 0, text.size()) < text.size()) return false;
  return true;
}

// The text of a delimiter run: short runs of an ASCII marker are made once
// and shared (a run's text is only changed on a copy of its own).
QString delimiterRunText(QStringView run) {
  constexpr qsizetype kLongestShared = 3;
  static const std::array<std::array<QString, kLongestShared>, 128> kRuns = [] {
    std::array<std::array<QString, kLongestShared>, 128> runs;
    for (char16_t c = 0; c < 128; ++c) {
      if (!isAsciiPunctuation(QChar(c))) continue;
      for (qsizetype n = 1; n <= kLongestShared; ++n) runs[c][size_t(n - 1)] = QString(n, QChar(c));
    }
    return runs;
  }();
  const char16_t marker = run[0].unicode();
  if (marker < 128 && run.size() <= kLongestShared && !kRuns[marker][size_t(run.size() - 1)].isNull())
    return kRuns[marker][size_t(run.size() - 1)];
  return run.toString();
}

constexpr int kMaxOpenBrackets = kMaxInlineNesting * 4;


// The inline text is well-formed UTF-16 (see MarkdownDocument::parse).
constexpr QRegularExpression::MatchOptions kAnchoredNoCheck =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

}  // namespace

struct InlineScratch::Store {
  // The backtick runs of the text being parsed: (length, start), in order.
  std::vector<std::pair<qsizetype, qsizetype>> backtickRuns;
  Arena<INode> nodes;
  Arena<Node> prebuilt;  // the elements syntaxes add
  Arena<Delimiter> delimiters;
  Arena<Bracket> brackets;
};

InlineScratch::InlineScratch() : _store(std::make_unique<Store>()) {}

void InlineScratch::release() {
  _store->nodes.release(kKeptChunks);
  constexpr size_t kKeptBacktickRuns = 1024;
  if (_store->backtickRuns.capacity() > kKeptBacktickRuns) std::vector<std::pair<qsizetype, qsizetype>>().swap(_store->backtickRuns);
  _store->prebuilt.release(kKeptChunks);
  _store->delimiters.release(kKeptChunks);
  _store->brackets.release(kKeptChunks);
}
InlineScratch::~InlineScratch() = default;

namespace {

class Inlines final : public InlineParser {
 public:
  Inlines(const QString& text, const DocumentOptions& options, const SpecialChars& specials, const ReferenceMap& refs,
          InlineScratch::Store& store)
      : _s(text),
        _options(options),
        _refs(refs),
        _specials(specials),
        _arena(store.nodes),
        _prebuiltStore(store.prebuilt),
        _delimiterStore(store.delimiters),
        _bracketStore(store.brackets),
        _backtickRuns(store.backtickRuns) {
    _root = make();
    _root->kind = INode::Element;
  }
  // The nodes of this text go; the arenas' chunks stay for the next one.
  ~Inlines() {
    _arena.clear();
    _prebuiltStore.clear();
    _delimiterStore.clear();
    _bracketStore.clear();
  }

  // Appends the nodes of the text to `out`; they never merge with what `out`
  // held before.
  void run(std::vector<Node>& out) {
    const qsizetype n = _s.size();
    while (_pos < n) {
      if (tryExtensions()) continue;
      const QChar c = _s[_pos];
      const int custom = customIndex(c);
      if (custom >= 0) {
        handleCustomDelimiter(custom);
        continue;
      }
      switch (c.unicode()) {
        case u'\n': parseNewline(); break;
        case u'\\': parseBackslash(); break;
        case u'`': parseBackticks(); break;
        case u'*':
        case u'_': handleDelimiter(-1); break;
        case u'[': parseOpenBracket(); break;
        case u'!': parseBang(); break;
        case u']': parseCloseBracket(); break;
        case u'<': parseAngleAutolink(); break;
        case u'&': parseEntity(); break;
        default: parseString(); break;
      }
    }
    processEmphasis(nullptr);
    emitChildren(_root, out);
  }

  qsizetype steps() const { return _steps; }

  // InlineParser
  void addText(const QString& text) override { appendText(text); }
  void addRawText(const QString& text) override {
    INode* t = make();
    t->text = text;
    t->raw = true;
    _root->append(t);
  }
  void addElement(Node element) override {
    INode* e = make();
    e->kind = INode::Prebuilt;
    e->height = element.isText() || element.children.empty() ? 1 : 1 + treeDepth(element.children);
    e->prebuilt = _prebuiltStore.make();
    *e->prebuilt = std::move(element);
    _root->append(e);
  }

 private:
  INode* make() { return _arena.make(); }

  bool isCustomMarker(QChar c) const { return _specials.isCustomMarker(c); }
  bool isSpecial(QChar c) const { return _specials.isSpecial(c); }

  int customIndex(QChar c) const {
    if (!isCustomMarker(c)) return -1;
    for (size_t i = 0; i < _options.delimiterSyntaxes.size(); ++i) {
      if (_options.delimiterSyntaxes[i].marker == c) return int(i);
    }
    return -1;
  }

  bool tryExtensions() {
    for (const auto& syntax : _options.inlineSyntaxes) {
      if (!syntax->mayStartAt(_s, _pos)) continue;
      const qsizetype used = syntax->match(*this, _s, _pos);
      if (used > 0) {
        _pos += used;
        return true;
      }
    }
    return false;
  }

  INode* appendText(const QString& text) {
    INode* last = _root->last;
    if (last && last->kind == INode::Text && !last->raw && !last->pinned) {
      last->text += text;
      return last;
    }
    INode* t = make();
    t->text = text;
    _root->append(t);
    return t;
  }
  // A piece of the source: copied once, into the text node it joins.
  INode* appendText(QStringView text) {
    INode* last = _root->last;
    if (last && last->kind == INode::Text && !last->raw && !last->pinned) {
      last->text += text;
      return last;
    }
    INode* t = make();
    t->text = text.toString();
    _root->append(t);
    return t;
  }
  QStringView source(qsizetype from, qsizetype length) const { return QStringView(_s).sliced(from, length); }

  INode* appendPinned(const QString& text) {
    INode* t = make();
    t->text = text;
    t->pinned = true;
    _root->append(t);
    return t;
  }

  // Plain text up to the next special character or the next position where
  // an extension may start. The next special character is looked for once
  // per run of plain text, however many positions of it the extensions stop at.
  void parseString() {
    const qsizetype start = _pos;
    if (start < _plainFrom || start >= _plainEnd) {
      qsizetype end = start + 1;
      while (end < _s.size() && !isSpecial(_s[end])) ++end;
      _plainFrom = start;
      _plainEnd = end;
    }
    qsizetype end = _plainEnd;
    for (const auto& syntax : _options.inlineSyntaxes) end = syntax->nextStart(_s, start + 1, end);
    _pos = end;
    appendText(source(start, _pos - start));
  }

  void parseNewline() {
    ++_pos;
    INode* last = _root->last;
    bool hard = false;
    if (last && last->kind == INode::Text && !last->raw && last->text.endsWith(u' ')) {
      qsizetype end = last->text.size();
      while (end > 0 && last->text[end - 1] == u' ') --end;
      hard = last->text.size() - end >= 2;
      last->text.truncate(end);
    }
    if (hard) {
      addBreak();
    } else {
      appendText(QStringLiteral("\n"));
    }
    while (_pos < _s.size() && isSpaceOrTab(_s[_pos])) ++_pos;
  }

  void addBreak() {
    INode* br = make();
    br->kind = INode::Element;
    br->tag = QStringLiteral("br");
    br->hasChildren = false;
    _root->append(br);
  }

  void parseBackslash() {
    ++_pos;
    if (_pos < _s.size() && _s[_pos] == u'\n') {
      ++_pos;
      addBreak();
      while (_pos < _s.size() && isSpaceOrTab(_s[_pos])) ++_pos;
    } else if (_pos < _s.size() && isAsciiPunctuation(_s[_pos])) {
      appendText(QString(_s[_pos]));
      ++_pos;
    } else {
      appendText(QStringLiteral("\\"));
    }
  }

  // Code spans: the runs of backticks are found once, so a text full of
  // unmatched runs stays linear. They are kept as (length, start) pairs in
  // order, in the scratch's list.
  void indexBacktickRuns() {
    _backticksIndexed = true;
    _backtickRuns.clear();
    for (qsizetype i = 0; i < _s.size();) {
      if (_s[i] != u'`') {
        ++i;
        continue;
      }
      const qsizetype start = i;
      while (i < _s.size() && _s[i] == u'`') ++i;
      _backtickRuns.emplace_back(std::min<qsizetype>(i - start, 1 << 20), start);
    }
    std::sort(_backtickRuns.begin(), _backtickRuns.end());
  }

  void parseBackticks() {
    const qsizetype start = _pos;
    while (_pos < _s.size() && _s[_pos] == u'`') ++_pos;
    const qsizetype run = _pos - start;
    if (!_backticksIndexed) indexBacktickRuns();
    // The first run of the same length after this one.
    qsizetype close = -1;
    const auto found = std::upper_bound(_backtickRuns.begin(), _backtickRuns.end(),
                                        std::pair<qsizetype, qsizetype>(std::min<qsizetype>(run, 1 << 20), start));
    if (found != _backtickRuns.end() && found->first == std::min<qsizetype>(run, 1 << 20)) close = found->second;
    if (close < 0) {
      appendText(source(start, run));
      return;
    }
    QString code = _s.mid(_pos, close - _pos);
    code.replace(u'\n', u' ');
    if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ') {
      bool allSpaces = true;
      for (QChar c : code) allSpaces = allSpaces && c == u' ';
      if (!allSpaces) code = code.mid(1, code.size() - 2);
    }
    INode* e = make();
    e->kind = INode::Element;
    e->tag = QStringLiteral("code");
    INode* t = make();
    t->text = code;
    e->append(t);
    e->height = 2;
    _root->append(e);
    _pos = close + run;
  }

  void scanDelimiterRun(qsizetype start, qsizetype length, QChar marker, bool* canOpen, bool* canClose) const {
    const char32_t before = codePointBefore(_s, start);
    const char32_t after = codePointAt(_s, start + length);
    const bool afterSpace = isUnicodeWhitespace(after);
    const bool afterPunct = isUnicodePunctuation(after);
    const bool beforeSpace = isUnicodeWhitespace(before);
    const bool beforePunct = isUnicodePunctuation(before);
    const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    if (marker == u'_') {
      *canOpen = left && (!right || beforePunct);
      *canClose = right && (!left || afterPunct);
    } else {
      *canOpen = left;
      *canClose = right;
    }
  }

  void pushDelimiter(QChar marker, int count, bool canOpen, bool canClose, int custom, INode* node) {
    Delimiter* d = _delimiterStore.make();
    d->order = _delimiterStore.count();
    d->marker = marker;
    d->count = d->original = count;
    d->canOpen = canOpen;
    d->canClose = canClose;
    d->custom = custom;
    d->node = node;
    d->prev = _delimiters;
    if (_delimiters) _delimiters->next = d;
    _delimiters = d;
  }

  void handleDelimiter(int custom) {
    const QChar marker = _s[_pos];
    const qsizetype start = _pos;
    while (_pos < _s.size() && _s[_pos] == marker) ++_pos;
    const qsizetype length = _pos - start;
    bool canOpen = false;
    bool canClose = false;
    scanDelimiterRun(start, length, marker, &canOpen, &canClose);
    INode* node = appendPinned(delimiterRunText(source(start, length)));
    if (canOpen || canClose) pushDelimiter(marker, int(std::min<qsizetype>(length, 1 << 20)), canOpen, canClose, custom, node);
  }

  void handleCustomDelimiter(int custom) {
    const DelimiterSyntax& syntax = _options.delimiterSyntaxes[size_t(custom)];
    qsizetype length = 0;
    while (_pos + length < _s.size() && _s[_pos + length] == syntax.marker) ++length;
    if (length < syntax.minRun || length > syntax.maxRun) {
      appendText(source(_pos, length));
      _pos += length;
      return;
    }
    handleDelimiter(custom);
  }

  void addBracket(INode* node, qsizetype index, bool image) {
    if (_brackets) _brackets->bracketAfter = true;
    Bracket* b = _bracketStore.make();
    b->node = node;
    b->prev = _brackets;
    b->prevDelimiter = _delimiters;
    b->index = index;
    b->image = image;
    b->depth = _brackets ? _brackets->depth + 1 : 1;
    _brackets = b;
  }

  void removeBracket() { _brackets = _brackets->prev; }

  bool bracketsFull() const { return _brackets && _brackets->depth >= kMaxOpenBrackets; }

  void parseOpenBracket() {
    const qsizetype start = _pos;
    ++_pos;
    if (bracketsFull()) {
      appendText(QStringLiteral("["));
      return;
    }
    addBracket(appendPinned(QStringLiteral("[")), start, false);
  }

  void parseBang() {
    const qsizetype start = _pos;
    ++_pos;
    if (_pos < _s.size() && _s[_pos] == u'[' && !bracketsFull()) {
      ++_pos;
      addBracket(appendPinned(QStringLiteral("![")), start + 1, true);
    } else {
      appendText(QStringLiteral("!"));
    }
  }

  void parseCloseBracket() {
    ++_pos;
    const qsizetype afterClose = _pos;
    Bracket* opener = _brackets;
    if (!opener) {
      appendText(QStringLiteral("]"));
      return;
    }
    if (!opener->active) {
      appendText(QStringLiteral("]"));
      removeBracket();
      return;
    }
    const bool image = opener->image;
    QString dest;
    QString title;
    bool matched = false;
    if (_pos < _s.size() && _s[_pos] == u'(') {
      qsizetype p = _pos + 1;
      skipSpacesOneNewline(_s, p);
      if (scanLinkDestination(_s, p, &dest)) {
        const qsizetype beforeTitle = p;
        skipSpacesOneNewline(_s, p);
        if (p > beforeTitle) scanLinkTitle(_s, p, &title);
        skipSpacesOneNewline(_s, p);
        if (p < _s.size() && _s[p] == u')') {
          _pos = p + 1;
          matched = true;
        }
      }
      if (!matched) {
        title.clear();
        _pos = afterClose;
      }
    }
    if (!matched && !_refs.isEmpty()) {
      const qsizetype beforeLabel = _pos;
      const qsizetype n = scanLinkLabel(_s, _pos);
      QStringView label;
      if (n > 2) {
        label = QStringView(_s).mid(beforeLabel + 1, n - 2);
      } else if (!opener->bracketAfter && afterClose - opener->index <= 1001) {
        label = QStringView(_s).mid(opener->index + 1, afterClose - opener->index - 2);
      }
      if (n > 0) _pos = beforeLabel + n;
      if (!label.isNull()) {
        const auto ref = _refs.constFind(normalizeReference(label));
        if (ref != _refs.cend()) {
          dest = ref->destination;
          title = ref->title;
          matched = true;
        }
      }
      if (!matched) _pos = afterClose;
    }
    if (matched) {
      // Emphasis inside the brackets first: its elements count for the depth.
      processEmphasis(opener->prevDelimiter);
      INode* link = make();
      link->kind = INode::Element;
      const int contentHeight = moveRange(opener->node, nullptr, link);
      if (contentHeight < kMaxInlineNesting) {
        if (!image) unwrapAutoLinks(link);
        link->height = contentHeight + 1;
        link->tag = image ? QStringLiteral("img") : QStringLiteral("a");
        // Room for the title and an image's description: the list is made once.
        link->attributes.reserve(1 + (title.isEmpty() ? 0 : 1) + (image ? 1 : 0));
        link->attributes.append({image ? QStringLiteral("src") : QStringLiteral("href"), dest});
        if (!title.isEmpty()) link->attributes.append({QStringLiteral("title"), title});
        _root->append(link);
        removeBracket();
        opener->node->unlink();
        if (!image) {
          // Brackets below an inactive one were made inactive with it.
          for (Bracket* b = _brackets; b; b = b->prev) {
            ++_steps;
            if (b->image) continue;
            if (!b->active) break;
            b->active = false;
          }
        }
        return;
      }
      // Too deep: the brackets stay text around their content, all of it
      // one group from the opening bracket on.
      removeBracket();
      _pos = afterClose;
      INode* close = make();
      close->text = QStringLiteral("]");
      link->append(close);
      link->kind = INode::Group;
      link->height = contentHeight;
      opener->node->insertAfter(link);
      link->prepend(opener->node);
      return;
    }
    removeBracket();
    _pos = afterClose;
    appendText(QStringLiteral("]"));
  }

  // Moves the nodes after `from` up to `to` (or the end) into `into` and gives
  // their greatest height (0 for none). Every node is walked here at most
  // once as a child of the root: afterwards it sits inside `into`.
  int moveRange(INode* from, INode* to, INode* into) {
    int height = 0;
    for (INode* t = from->next; t && t != to;) {
      ++_steps;
      INode* next = t->next;
      height = std::max(height, t->height);
      into->append(t);
      t = next;
    }
    return height;
  }

  // Calls `f` on every child of `parent`, looking through groups. `f` may
  // change a child but not move it. Groups nest as deep as the text has
  // pairs, so they are walked without recursion.
  template <typename N, typename F>
  static void forEachChild(N* parent, F&& f) {
    std::vector<N*> resume;
    N* t = parent->first;
    for (;;) {
      if (!t) {
        if (resume.empty()) return;
        t = resume.back();
        resume.pop_back();
      } else if (t->kind == INode::Group) {
        resume.push_back(t->next);
        t = t->first;
      } else {
        f(t);
        t = t->next;
      }
    }
  }

  // Auto-links of a dialect inside the text of a link become plain text.
  static void unwrapAutoLinks(INode* parent) {
    forEachChild(parent, [](INode* t) {
      if (t->kind == INode::Prebuilt && t->prebuilt->tag == u"a" && t->prebuilt->attribute(QStringLiteral("autolink")) == u"true") {
        QString text;
        for (const Node& c : t->prebuilt->children) text += c.text;
        t->kind = INode::Text;
        t->raw = true;
        t->text = escapeHtml(text);
        t->height = 1;
        t->prebuilt = nullptr;
      } else if (t->kind == INode::Element) {
        unwrapAutoLinks(t);
      }
    });
  }

  // The character after "<" can begin a scheme or an e-mail address.
  static bool mayBeginAngleAutolink(QChar c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || (c.unicode() < 128 && QByteArrayView(".!#$%&'*+/=?^_`{|}~-").contains(char(c.unicode())));
  }

  void parseAngleAutolink() {
    if (_pos + 1 >= _s.size() || !mayBeginAngleAutolink(_s[_pos + 1])) {
      ++_pos;
      appendText(QStringLiteral("<"));
      return;
    }
    static const QRegularExpression email(QStringLiteral(
        R"(\G<([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*)>)"));
    static const QRegularExpression uri(QStringLiteral(R"(\G<([A-Za-z][A-Za-z0-9.+-]{1,31}:[^<>\x00-\x20]*)>)"));
    QRegularExpressionMatch m = uri.match(_s, _pos, QRegularExpression::NormalMatch, kAnchoredNoCheck);
    QString href;
    if (m.hasMatch()) {
      href = normalizeUri(m.captured(1));
    } else {
      m = email.match(_s, _pos, QRegularExpression::NormalMatch, kAnchoredNoCheck);
      if (m.hasMatch()) href = normalizeUri(QStringLiteral("mailto:") + m.captured(1));
    }
    if (href.isEmpty()) {
      ++_pos;
      appendText(QStringLiteral("<"));
      return;
    }
    INode* link = make();
    link->kind = INode::Element;
    link->tag = QStringLiteral("a");
    link->attributes = {{QStringLiteral("href"), href}};
    INode* t = make();
    t->text = m.captured(1);
    link->append(t);
    link->height = 2;
    _root->append(link);
    _pos = m.capturedEnd(0);
  }

  void parseEntity() {
    QString decoded;
    if (const qsizetype n = decodeCharacterReference(_s, _pos, &decoded)) {
      appendText(decoded);
      _pos += n;
    } else {
      appendText(QStringLiteral("&"));
      ++_pos;
    }
  }

  // ---- Emphasis and the custom delimiter runs ----

  void removeDelimiter(Delimiter* d) {
    if (d->prev) d->prev->next = d->next;
    if (d->next) d->next->prev = d->prev;
    else _delimiters = d->prev;
  }

  static bool pairs(const Delimiter* opener, const Delimiter* closer) {
    if (opener->marker != closer->marker || !opener->canOpen || opener->custom != closer->custom) return false;
    if (closer->custom >= 0) return opener->original == closer->original;
    const bool either = opener->canClose || closer->canOpen;
    if (either && (opener->original + closer->original) % 3 == 0 && !(opener->original % 3 == 0 && closer->original % 3 == 0)) {
      return false;
    }
    return true;
  }

  // The openers a closer may pair with depend only on its marker, whether
  // it can open and its run length (modulo 3 for "*" and "_", exactly for
  // the custom markers): closers alike share one lower bound. "*" and "_"
  // keep bounds of their own: a "*" closer that found no opener says nothing
  // of the "_" openers below it.
  static std::tuple<int, char16_t, bool, int> bottomKey(const Delimiter* closer) {
    return {closer->custom, closer->marker.unicode(), closer->canOpen,
            closer->custom >= 0 ? closer->original : closer->original % 3};
  }

  // The last `count` markers of a delimiter run's node as a node of their own.
  INode* splitMarkers(INode* node, int count, QChar marker) {
    node->text.chop(count);
    INode* t = make();
    t->text = QString(count, marker);
    return t;
  }

  // CommonMark's pairing of delimiter runs, with its lower bounds on the
  // openers each kind of closer still has to look at (kept as positions, so
  // a bound stays valid when its delimiter is paired away). Nothing above
  // `stackBottom` is left on the stack afterwards.
  void processEmphasis(Delimiter* stackBottom) {
    const qsizetype floor = stackBottom ? stackBottom->order : 0;
    std::map<std::tuple<int, char16_t, bool, int>, qsizetype> openersBottom;
    Delimiter* closer = _delimiters;
    while (closer && closer->prev != stackBottom) {
      ++_steps;
      closer = closer->prev;
    }
    while (closer) {
      ++_steps;
      if (!closer->canClose) {
        closer = closer->next;
        continue;
      }
      const auto key = bottomKey(closer);
      const auto bottomIt = openersBottom.find(key);
      const qsizetype bottom = bottomIt == openersBottom.end() ? floor : std::max(floor, bottomIt->second);
      Delimiter* opener = closer->prev;
      bool found = false;
      while (opener && opener->order > bottom) {
        ++_steps;
        if (pairs(opener, closer)) {
          found = true;
          break;
        }
        opener = opener->prev;
      }
      Delimiter* oldCloser = closer;
      if (found) {
        const int use = closer->custom >= 0 ? closer->count : (closer->count >= 2 && opener->count >= 2 ? 2 : 1);
        INode* openerNode = opener->node;
        INode* closerNode = closer->node;
        opener->count -= use;
        closer->count -= use;
        INode* e = make();
        e->kind = INode::Element;
        const int contentHeight = moveRange(openerNode, closerNode, e);
        openerNode->insertAfter(e);
        if (contentHeight < kMaxInlineNesting) {
          if (closer->custom >= 0) e->tag = _options.delimiterSyntaxes[size_t(closer->custom)].tag;
          else e->tag = use == 1 ? QStringLiteral("em") : QStringLiteral("strong");
          e->height = contentHeight + 1;
          openerNode->text.chop(use);
          closerNode->text.chop(use);
        } else {
          // Too deep: the markers stay text around their content, in a group
          // that an enclosing pair walks as one node. A run used up goes into
          // the group whole, else its used part is split off.
          e->kind = INode::Group;
          e->height = contentHeight;
          e->prepend(opener->count == 0 ? openerNode : splitMarkers(openerNode, use, opener->marker));
          e->append(closer->count == 0 ? closerNode : splitMarkers(closerNode, use, closer->marker));
        }
        // Delimiters between opener and closer are gone.
        for (Delimiter* d = closer->prev; d && d != opener;) {
          ++_steps;
          Delimiter* prev = d->prev;
          removeDelimiter(d);
          d = prev;
        }
        if (opener->count == 0) {
          if (openerNode->parent == _root) openerNode->unlink();
          removeDelimiter(opener);
        }
        if (closer->count == 0) {
          if (closerNode->parent == _root) closerNode->unlink();
          Delimiter* next = closer->next;
          removeDelimiter(closer);
          closer = next;
        }
      } else {
        closer = closer->next;
        openersBottom[key] = oldCloser->prev ? oldCloser->prev->order : 0;
        if (!oldCloser->canOpen) removeDelimiter(oldCloser);
      }
    }
    while (_delimiters && _delimiters != stackBottom) {
      ++_steps;
      removeDelimiter(_delimiters);
    }
  }

  // ---- The node list ----

  // Text merges with a text node before it, not with one below `base`.
  static void appendTextNode(std::vector<Node>& out, size_t base, QString&& escaped) {
    if (escaped.isEmpty()) return;
    if (out.size() > base && out.back().isText()) {
      out.back().text += escaped;
    } else {
      Node& n = out.emplace_back();
      n.text = std::move(escaped);
      n.hasChildren = false;
    }
  }

  // The text of an image description: hard line breaks are line feeds.
  static void plainText(const INode* n, QString& out) {
    forEachChild(n, [&out](const INode* t) {
      if (t->kind == INode::Text) {
        out += t->text;
      } else if (t->kind == INode::Prebuilt) {
        for (const Node& c : t->prebuilt->children) out += c.text;
      } else if (t->tag == u"br") {
        out += u'\n';
      } else {
        plainText(t, out);
      }
    });
  }

  // Moves the tree out: each node is emitted once, at the end of the parse.
  // The list grows once for the children (merged texts need less).
  static void emitChildren(INode* parent, std::vector<Node>& out) {
    const size_t base = out.size();
    size_t count = 0;
    forEachChild(parent, [&count](const INode*) { ++count; });
    if (out.capacity() < base + count) out.reserve(std::max(base + count, out.capacity() * 2));
    forEachChild(parent, [&out, base](INode* t) {
      switch (t->kind) {
        case INode::Text:
          appendTextNode(out, base, t->raw ? std::move(t->text) : escapeHtml(std::move(t->text)));
          break;
        case INode::Prebuilt:
          out.push_back(std::move(*t->prebuilt));
          break;
        case INode::Element: {
          // Made in place: `out` does not change while its children are added.
          Node& e = out.emplace_back();
          e.tag = std::move(t->tag);
          e.attributes = std::move(t->attributes);
          e.hasChildren = t->hasChildren;
          if (e.tag == u"img") {
            QString alt;
            plainText(t, alt);
            e.attributes.insert(1, {QStringLiteral("alt"), escapeHtml(alt)});
            e.hasChildren = false;
          } else {
            emitChildren(t, e.children);
          }
          break;
        }
        case INode::Group:
          break;  // looked through by forEachChild
      }
    });
  }

  const QString& _s;
  const DocumentOptions& _options;
  const ReferenceMap& _refs;
  const SpecialChars& _specials;
  qsizetype _pos = 0;
  Arena<INode>& _arena;
  Arena<Node>& _prebuiltStore;
  Arena<Delimiter>& _delimiterStore;
  Arena<Bracket>& _bracketStore;
  INode* _root = nullptr;
  Delimiter* _delimiters = nullptr;
  Bracket* _brackets = nullptr;
  bool _backticksIndexed = false;
  // From _plainFrom on, the characters before _plainEnd are no special ones
  // (but the first), and the one at _plainEnd is (or the text ends there).
  qsizetype _plainFrom = 0;
  qsizetype _plainEnd = 0;
  qsizetype _steps = 0;
  std::vector<std::pair<qsizetype, qsizetype>>& _backtickRuns;
};

}  // namespace

void parseInlines(QString text, const DocumentOptions& options, const ReferenceMap& refs, InlineScratch& scratch,
                  std::vector<Node>& out, ParseStats* stats) {
  // Most cells, headings and list items are plain text: no inline parse.
  const SpecialChars specials(options);
  if (isPlainText(text, options, specials)) {
    if (!text.isEmpty()) {
      Node& node = out.emplace_back();
      node.text = escapeHtml(std::move(text));
      node.hasChildren = false;
    }
    return;
  }
  Inlines inlines(text, options, specials, refs, scratch.store());
  inlines.run(out);
  if (stats) stats->inlineSteps += inlines.steps();
}

qsizetype parseReferenceDefinition(const QString& s, ReferenceMap& refs) {
  const qsizetype labelLength = scanLinkLabel(s, 0);
  if (labelLength == 0) return 0;
  qsizetype pos = labelLength;
  if (pos >= s.size() || s[pos] != u':') return 0;
  ++pos;
  skipSpacesOneNewline(s, pos);
  QString dest;
  const qsizetype beforeDest = pos;
  if (!scanLinkDestination(s, pos, &dest)) return 0;
  if (pos == beforeDest) return 0;  // an empty target needs "<>"
  const qsizetype beforeTitle = pos;
  skipSpacesOneNewline(s, pos);
  QString title;
  bool hasTitle = false;
  if (pos != beforeTitle) hasTitle = scanLinkTitle(s, pos, &title);
  if (!hasTitle) pos = beforeTitle;
  auto atLineEnd = [&](qsizetype& p) {
    while (p < s.size() && isSpaceOrTab(s[p])) ++p;
    if (p >= s.size()) return true;
    if (s[p] == u'\n') {
      ++p;
      return true;
    }
    return false;
  };
  qsizetype end = pos;
  if (!atLineEnd(end)) {
    if (!hasTitle) return 0;
    // The title is not alone on its line: the definition ends before it.
    title.clear();
    end = beforeTitle;
    if (!atLineEnd(end)) return 0;
  }
  const QString label = normalizeReference(QStringView(s).mid(1, labelLength - 2));
  if (label.isEmpty()) return 0;
  if (!refs.contains(label)) refs.insert(label, LinkReference{dest, title});
  return end;
}

}  // namespace kit::markdown::detail
