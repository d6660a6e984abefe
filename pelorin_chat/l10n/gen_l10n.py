#!/usr/bin/env python3
"""Checks the language files of the catalogue and writes its C++ sources.

Language files are app_<code>.json beside this script:

    {"language": "en", "texts": {
        "cancel": "Cancel",
        "sentTo": {"args": ["address"], "text": "Sent to {address}"},
        "pinWipeAttempts": {"args": ["count:int"],
                            "text": "{count, plural, one {{count} attempt} other {{count} attempts}}"}}}

A text is literal apart from these forms:
    {name}                      an argument (listed in "args"; ":int" marks a whole number)
    {name, plural, one {...} other {...}}
                                forms chosen by the plural rules (categories one, two,
                                few, many and other; other is required; name is an int)
    {@productWebSite}, {@companionWebSite}
                                "https://" + the configured host of that site
    \\{  \\}  \\\\              a literal brace or backslash

English (app_en.json) defines the keys and their arguments; every other
language file must have exactly the same keys with the same arguments.
fixed_texts.json holds the texts and properties of other languages that the
product fixes; a language file present must agree with it.

    gen_l10n.py --source-dir DIR --check
    gen_l10n.py --source-dir DIR --out-dir OUT [--fixed-out FILE]
"""

import argparse
import json
import pathlib
import re
import sys

# The catalogue's languages in lookup order, with their class suffixes.
LANGUAGES = ["ar", "bn", "en", "es", "fa", "fr", "pt", "ru", "tr"]
CATEGORIES = ["zero", "one", "two", "few", "many", "other"]
FORM_CATEGORIES = ["one", "two", "few", "many", "other"]
SITES = {"productWebSite": "product", "companionWebSite": "companion"}
IDENT = re.compile(r"[a-z][A-Za-z0-9]*\Z")
# Keys that are C++ keywords get a trailing underscore in C++ (delete -> delete_).
CXX_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
    decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
    inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
    register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
    template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
    wchar_t while xor xor_eq signals slots emit foreach forever""".split())
# Members of AppLocalizations that are not texts.
RESERVED = {"localeName", "of", "isSupported", "supportedLocales", "delegate"}


class CatalogueError(Exception):
    pass


# ---------------------------------------------------------------- templates

class Parser:
    """Parses one text into pieces: ("lit", s), ("arg", i), ("site", name),
    ("plural", i, [(category, pieces), ...])."""

    def __init__(self, source, args):
        self.s, self.pos, self.args = source, 0, args

    def fail(self, what):
        raise CatalogueError(f"{what} at offset {self.pos} of {self.s!r}")

    def parse(self):
        pieces = self.run(nested=False)
        if self.pos != len(self.s):
            self.fail("unexpected '}'")
        return pieces

    def run(self, nested):
        pieces, buf = [], []
        while self.pos < len(self.s):
            c = self.s[self.pos]
            if c == "\\":
                if self.pos + 1 >= len(self.s) or self.s[self.pos + 1] not in "{}\\":
                    self.fail("a backslash escapes only '{', '}' or '\\'")
                buf.append(self.s[self.pos + 1])
                self.pos += 2
            elif c == "}":
                break
            elif c == "{":
                if buf:
                    pieces.append(("lit", "".join(buf)))
                    buf = []
                pieces.append(self.placeholder(nested))
            else:
                buf.append(c)
                self.pos += 1
        if buf:
            pieces.append(("lit", "".join(buf)))
        return pieces

    def word(self):
        m = re.compile(r"\s*(@?[A-Za-z][A-Za-z0-9]*)\s*").match(self.s, self.pos)
        if not m:
            self.fail("expected a name")
        self.pos = m.end()
        return m.group(1)

    def expect(self, ch):
        while self.pos < len(self.s) and self.s[self.pos] == " ":
            self.pos += 1
        if self.pos >= len(self.s) or self.s[self.pos] != ch:
            self.fail(f"expected '{ch}'")
        self.pos += 1

    def placeholder(self, nested):
        self.pos += 1  # "{"
        name = self.word()
        if name.startswith("@"):
            if name[1:] not in SITES:
                self.fail(f"unknown web site {name}")
            self.expect("}")
            return ("site", name[1:])
        if name not in self.args:
            self.fail(f"'{name}' is not an argument of this key")
        index, kind = self.args[name]
        if self.s.startswith("}", self.pos):
            self.pos += 1
            return ("arg", index)
        self.expect(",")
        if self.word() != "plural" or nested:
            self.fail("expected 'plural' (plural choices do not nest)")
        if kind != "int":
            self.fail(f"the plural argument '{name}' must be a whole number (':int')")
        self.expect(",")
        forms = []
        while True:
            while self.pos < len(self.s) and self.s[self.pos] == " ":
                self.pos += 1
            if self.s.startswith("}", self.pos):
                self.pos += 1
                break
            category = self.word()
            if category not in FORM_CATEGORIES or category in (f[0] for f in forms):
                self.fail(f"bad or repeated plural form '{category}'")
            self.expect("{")
            forms.append((category, self.run(nested=True)))
            self.expect("}")
        if "other" not in (f[0] for f in forms):
            self.fail("a plural choice needs an 'other' form")
        return ("plural", index, forms)


def parse_args(declared, where):
    if not isinstance(declared, list) or not declared:
        raise CatalogueError(f"{where}: 'args' must be a non-empty list")
    args = {}
    for i, entry in enumerate(declared):
        name, _, kind = str(entry).partition(":")
        kind = kind or "text"
        if not IDENT.match(name) or name in CXX_KEYWORDS or kind not in ("text", "int") or name in args:
            raise CatalogueError(f"{where}: bad argument '{entry}'")
        args[name] = (i, kind)
    return args


# ---------------------------------------------------------------- language files

def reject_duplicates(pairs):
    seen = {}
    for k, v in pairs:
        if k in seen:
            raise CatalogueError(f"duplicate key '{k}'")
        seen[k] = v
    return seen


def load_json(path):
    try:
        return json.loads(path.read_text(encoding="utf-8"), object_pairs_hook=reject_duplicates)
    except (ValueError, CatalogueError) as e:
        raise CatalogueError(f"{path.name}: {e}") from None


class Language:
    def __init__(self, code, path):
        self.code, self.path = code, path
        doc = load_json(path)
        if not isinstance(doc, dict) or doc.get("language") != code or not isinstance(doc.get("texts"), dict):
            raise CatalogueError(f"{path.name}: expected {{\"language\": \"{code}\", \"texts\": {{...}}}}")
        self.keys = []      # in file order
        self.signature = {}  # key -> tuple of "name:kind" arguments
        self.sources = {}    # key -> template text
        self.pieces = {}     # key -> parsed pieces
        errors = []
        for key, value in doc["texts"].items():
            try:
                self.add(key, value)
            except CatalogueError as e:
                errors.append(f"{path.name}: {key}: {e}")
        if errors:
            raise CatalogueError("\n".join(errors))

    def add(self, key, value):
        if not IDENT.match(key):
            raise CatalogueError("keys are lower camel case")
        if key in RESERVED:
            raise CatalogueError("the name is taken by a member of AppLocalizations")
        if isinstance(value, str):
            declared, text = [], value
        elif isinstance(value, dict) and set(value) == {"args", "text"} and isinstance(value["text"], str):
            declared, text = value["args"], value["text"]
        else:
            raise CatalogueError("a text is a string or {\"args\": [...], \"text\": \"...\"}")
        args = parse_args(declared, "args") if declared else {}
        self.keys.append(key)
        self.signature[key] = tuple(f"{n}:{k}" for n, (_, k) in sorted(args.items(), key=lambda a: a[1][0]))
        self.sources[key] = text
        self.pieces[key] = Parser(text, args).parse()

    def args_of(self, key):
        return {s.split(":")[0]: (i, s.split(":")[1]) for i, s in enumerate(self.signature[key])}


def load_languages(source_dir):
    paths = sorted(source_dir.glob("app_*.json"))
    codes = [p.stem[len("app_"):] for p in paths]
    unknown = [c for c in codes if c not in LANGUAGES]
    if unknown:
        raise CatalogueError(f"unknown language file(s): {', '.join('app_' + c + '.json' for c in unknown)}")
    if "en" not in codes:
        raise CatalogueError("app_en.json is missing: English defines the keys")
    errors, languages = [], []
    for code in LANGUAGES:
        if code in codes:
            try:
                languages.append(Language(code, source_dir / f"app_{code}.json"))
            except CatalogueError as e:
                errors.append(str(e))
    if errors:
        raise CatalogueError("\n".join(errors))
    return languages


def check_keys(english, other):
    """Every language has exactly the English keys with the same arguments."""
    errors = []
    name = other.path.name
    for key in english.keys:
        if key not in other.signature:
            errors.append(f"{name}: missing key '{key}'")
        elif other.signature[key] != english.signature[key]:
            errors.append(f"{name}: key '{key}' has arguments ({', '.join(other.signature[key])}), "
                          f"English has ({', '.join(english.signature[key])})")
    for key in other.keys:
        if key not in english.signature:
            errors.append(f"{name}: extra key '{key}' (not in app_en.json)")
    return errors


# ---------------------------------------------------------------- fixed texts

def expand_languages(per_language, where):
    """{"*": x, "es": y} -> {code: value}; "*" covers the languages not named."""
    unknown = [c for c in per_language if c != "*" and c not in LANGUAGES]
    if unknown:
        raise CatalogueError(f"{where}: unknown language(s) {unknown}")
    return {c: per_language.get(c, per_language.get("*")) for c in LANGUAGES
            if c in per_language or "*" in per_language}


class FixedTexts:
    def __init__(self, path, english):
        doc = load_json(path) if path.exists() else {}
        unknown = set(doc) - {"about", "texts", "contains", "endsWith"}
        if unknown:
            raise CatalogueError(f"{path.name}: unknown section(s) {sorted(unknown)}")
        self.texts, self.contains, self.ends = {}, {}, {}
        for section, target in (("texts", self.texts), ("contains", self.contains), ("endsWith", self.ends)):
            for key, per_language in doc.get(section, {}).items():
                if key not in english.signature:
                    raise CatalogueError(f"{path.name}: {section}: '{key}' is not a key of app_en.json")
                target[key] = expand_languages(per_language, f"{path.name}: {section}: {key}")
        self.pieces = {}  # (key, code) -> parsed pieces
        for key, per_language in self.texts.items():
            for code, text in per_language.items():
                try:
                    self.pieces[(key, code)] = Parser(text, english.args_of(key)).parse()
                except CatalogueError as e:
                    raise CatalogueError(f"{path.name}: {key} ({code}): {e}") from None

    def check(self, language):
        errors = []
        name = language.path.name
        for (key, code), pieces in self.pieces.items():
            if code == language.code and key in language.pieces and language.pieces[key] != pieces:
                errors.append(f"{name}: key '{key}' must read {self.texts[key][code]!r} (a fixed text)")
        for key, per_language in self.contains.items():
            part = per_language.get(language.code)
            if part is not None and key in language.sources and part not in language.sources[key]:
                errors.append(f"{name}: key '{key}' must contain {part!r}")
        for key, per_language in self.ends.items():
            part = per_language.get(language.code)
            if part is not None and key in language.sources and not language.sources[key].endswith(part):
                errors.append(f"{name}: key '{key}' must end with {part!r}")
        return errors


# ---------------------------------------------------------------- C++ output

def cxx_string(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= o < 0x7F:
            out.append(ch)
        elif o < 0x20 or 0x7F <= o <= 0x9F:
            out.append(f"\\{o:03o}")  # control characters cannot be universal character names
        elif 0xD800 <= o <= 0xDFFF:
            raise CatalogueError(f"a lone surrogate U+{o:04X} in {s!r}")
        elif o <= 0xFFFF:
            out.append(f"\\u{o:04X}")
        else:
            out.append(f"\\U{o:08X}")
    return 'u"' + "".join(out) + '"sv'


def comment_text(s):
    # Line breaks would end the comment, and a final backslash would join the next line to it.
    s = "".join(repr(ch)[1:-1] if ord(ch) < 0x20 else ch for ch in s)
    return s + " ." if s.endswith("\\") else s


class TableWriter:
    """Flattens the texts of one language into the piece, form and text arrays."""

    def __init__(self):
        self.pieces, self.forms, self.entries = [], [], []
        self.labels = {}  # piece index -> key whose run starts there

    def piece(self, p):
        kind = p[0]
        if kind == "lit":
            return f"lit({cxx_string(p[1])})"
        if kind == "arg":
            return f"arg({p[1]})"
        if kind == "site":
            return f"site(WebSite::{SITES[p[1]]})"
        raise AssertionError(kind)

    def add(self, key, pieces):
        if pieces is None:
            self.entries.append(f"{{0, 0}},  // {key} (not held)")
            return
        pieces = pieces or [("lit", "")]  # an empty text is still held
        first = len(self.pieces)
        plurals = []
        for p in pieces:
            if p[0] == "plural":
                plurals.append((len(self.pieces), p))
                self.pieces.append(None)
            else:
                self.pieces.append(self.piece(p))
        count = len(self.pieces) - first
        if count:
            self.labels[first] = key
        for slot, (_, index, forms) in plurals:
            form_first = len(self.forms)
            for category, form_pieces in forms:
                self.forms.append((category, len(self.pieces), len(form_pieces)))
                self.pieces.extend(self.piece(fp) for fp in form_pieces)
            self.pieces[slot] = f"plural({index}, {form_first}, {len(forms)})"
        self.entries.append(f"{{{first}, {count}}},  // {key}")

    def write(self, symbol, code):
        if len(self.pieces) > 0xFFFF or len(self.forms) > 0xFFFF:
            raise CatalogueError("the tables outgrew their 16-bit indexes")
        lines = ["constexpr Piece kPieces[] = {"]
        lines += [f"    {p},  // {self.labels[i]}" if i in self.labels else f"    {p},"
                  for i, p in enumerate(self.pieces)] or ["    lit(u\"\"sv),"]
        lines += ["};", "", "constexpr PluralForm kForms[] = {"]
        lines += [f"    {{PluralCategory::{c}, {f}, {n}}}," for c, f, n in self.forms] or ["    {PluralCategory::other, 0, 0},"]
        lines += ["};", "", "constexpr TextEntry kTexts[] = {"]
        lines += [f"    {e}" for e in self.entries]
        lines += ["};", "", "}  // namespace", "",
                  f"const LanguageData {symbol}{{u\"{code}\"sv, kPieces, kForms, kTexts, {len(self.entries)}}};"]
        return "\n".join(lines)


HEADER = "// Generated by pelorin_chat/l10n/gen_l10n.py from the language files. Do not edit.\n"


def member_name(key):
    return key + "_" if key in CXX_KEYWORDS else key


def members_inc(english):
    out = [HEADER]
    for i, key in enumerate(english.keys):
        name = member_name(key)
        out.append(f"  /// {comment_text(english.sources[key])}")
        sig = english.signature[key]
        if not sig:
            out.append(f"  QString {name}() const {{ return _text({i}); }}")
            continue
        params = ", ".join(f"int {s.split(':')[0]}" if s.endswith(":int") else f"const QString& {s.split(':')[0]}"
                           for s in sig)
        names = ", ".join(s.split(":")[0] for s in sig)
        out.append(f"  QString {name}({params}) const {{ return _format({i}, {{{names}}}); }}")
    return "\n".join(out) + "\n"


def suffix(code):
    return code[0].upper() + code[1:]


def language_sources(english, language):
    writer = TableWriter()
    for key in english.keys:
        writer.add(key, language.pieces[key])
    sfx = suffix(language.code)
    cls = "AppLocalizations" + sfx
    header = (f"{HEADER}#pragma once\n\n#include \"pelorin_chat/l10n/app_localizations.h\"\n\n"
              f"namespace app {{\n\nnamespace l10n_detail {{\nextern const LanguageData language{sfx};\n}}\n\n"
              f"// The {language.code} texts.\nclass {cls} final : public AppLocalizations {{\n public:\n"
              f"  {cls}() : AppLocalizations(l10n_detail::language{sfx}) {{}}\n}};\n\n}}  // namespace app\n")
    source = (f"{HEADER}#include \"pelorin_chat/generated/app_localizations_{language.code}.h\"\n\n"
              f"namespace app::l10n_detail {{\n\nusing namespace std::string_view_literals;\n\nnamespace {{\n\n"
              f"{writer.write('language' + sfx, language.code)}\n\n}}  // namespace app::l10n_detail\n")
    return header, source


def language_list(function, comment, symbols, prologue):
    entries = "".join(f"    &{s},\n" for s in symbols)
    return (f"{HEADER}#include <span>\n\n{prologue}\nnamespace app::l10n_detail {{\n\n"
            f"// {comment}\nstd::span<const LanguageData* const> {function}() {{\n"
            f"  static const LanguageData* const languages[] = {{\n{entries}  }};\n  return languages;\n}}\n\n"
            f"}}  // namespace app::l10n_detail\n")


def languages_cpp(languages):
    includes = "".join(f"#include \"pelorin_chat/generated/app_localizations_{l.code}.h\"\n" for l in languages)
    return language_list("compiledLanguages", "The compiled-in languages, in lookup order.",
                         [f"language{suffix(l.code)}" for l in languages], includes)


def fixed_cpp(english, fixed):
    """The fixed texts of every language as partial language data, for tests."""
    parts, symbols = [], []
    for code in LANGUAGES:
        if not any((key, code) in fixed.pieces for key in english.keys):
            continue
        writer = TableWriter()
        for key in english.keys:
            writer.add(key, fixed.pieces.get((key, code)))
        sym = "fixed" + suffix(code)
        parts.append(f"namespace fixed_{code} {{\nusing namespace std::string_view_literals;\nnamespace {{\n\n"
                     f"{writer.write(sym, code)}\n\n}}  // namespace fixed_{code}\n")
        symbols.append(f"fixed_{code}::{sym}")
    prologue = "#include \"pelorin_chat/l10n/catalogue_data.h\"\n\nnamespace app::l10n_detail {\n\n" + "\n".join(parts) + "\n}  // namespace app::l10n_detail\n"
    return language_list("fixedTextLanguages", "Only the fixed texts of each language; every other key is not held.",
                         symbols, prologue)


def write(path, text):
    # An unchanged file keeps its time stamp, so only what changed recompiles.
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def generate(opts):
    languages = load_languages(opts.source_dir)
    english = languages[[l.code for l in languages].index("en")]
    fixed = FixedTexts(opts.source_dir / "fixed_texts.json", english)
    errors = []
    for language in languages:
        if language is not english:
            errors += check_keys(english, language)
        errors += fixed.check(language)
    if errors:
        raise CatalogueError("\n".join(errors))
    if opts.check:
        print(f"l10n: {len(english.keys)} keys in {', '.join(l.code for l in languages)}: all files agree")
        return
    if opts.out_dir:
        out = opts.out_dir / "pelorin_chat" / "generated"
        write(out / "app_localizations_members.inc", members_inc(english))
        for language in languages:
            header, source = language_sources(english, language)
            write(out / f"app_localizations_{language.code}.h", header)
            write(out / f"app_localizations_{language.code}.cpp", source)
        write(out / "app_localizations_languages.cpp", languages_cpp(languages))
    if opts.fixed_out:
        write(opts.fixed_out, fixed_cpp(english, fixed))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source-dir", required=True, type=pathlib.Path)
    ap.add_argument("--out-dir", type=pathlib.Path, help="root of the generated include tree")
    ap.add_argument("--fixed-out", type=pathlib.Path, help="source with the fixed texts, for tests")
    ap.add_argument("--check", action="store_true", help="only check the language files")
    try:
        generate(ap.parse_args())
    except CatalogueError as e:
        print(f"l10n: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
