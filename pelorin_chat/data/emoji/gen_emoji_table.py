#!/usr/bin/env python3
"""Builds the emoji table the application reads at start-up.

Input: emoji-test.txt of the Unicode emoji data (groups, order, English names,
qualification, toned forms) and the CLDR annotation files (keywords, already
" | "-separated) for en, ru, es, fr and pt. Output: a C++ source holding one
UTF-8 text, one record a line:

  category TAB emoji TAB name TAB tone TAB en TAB ru TAB es TAB fr TAB pt

Records are the fully-qualified emoji without skin-tone modifiers, category by
category in the application's order, and in file order inside a category.
The output depends only on the input files, so every run writes the same bytes.
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ET

# Unicode groups to the application's categories; Component is left out.
GROUPS = {
    "Smileys & Emotion": "smileys",
    "People & Body": "smileys",
    "Animals & Nature": "animals",
    "Food & Drink": "foods",
    "Activities": "activities",
    "Travel & Places": "travel",
    "Objects": "objects",
    "Symbols": "symbols",
    "Flags": "flags",
}
CATEGORY_ORDER = ["smileys", "animals", "foods", "activities", "travel", "objects", "symbols", "flags"]
LANGUAGES = ["en", "ru", "es", "fr", "pt"]
MODIFIERS = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF}


def fail(message):
    sys.stderr.write("gen_emoji_table: error: " + message + "\n")
    sys.exit(1)


def need(path, package):
    if not os.path.isfile(path):
        fail("missing data file " + path + " (Debian package " + package + "; run scripts/setup.sh)")


def read_emoji_test(path):
    """(group, code points, name) of every fully-qualified line, and the set of all fully-qualified sequences."""
    entries = []
    qualified = set()
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# group:"):
                group = line[len("# group:"):].strip()
                continue
            if not line or line.startswith("#"):
                continue
            fields, _, comment = line.partition("#")
            codes, _, status = fields.partition(";")
            if status.strip() != "fully-qualified":
                continue
            cps = tuple(int(c, 16) for c in codes.split())
            qualified.add(cps)
            # comment: " 😀 E1.0 grinning face"
            parts = comment.strip().split(" ", 2)
            if len(parts) < 3:
                fail("unreadable line in " + path + ": " + line)
            entries.append((group, cps, parts[2]))
    if not entries:
        fail("no emoji found in " + path)
    return entries, qualified


def read_annotations(paths):
    """cp text -> keyword text; the first file wins for a cp it holds."""
    table = {}
    for path in paths:
        root = ET.parse(path).getroot()
        for node in root.iter("annotation"):
            if node.get("type") == "tts":
                continue
            cp = node.get("cp")
            text = (node.text or "").strip()
            if cp and text and cp not in table:
                table[cp] = text
    return table


def title_case(name):
    return " ".join(w[:1].upper() + w[1:] for w in name.split(" "))


PERSONS = (0x1F468, 0x1F469, 0x1F9D1)


def toned(cps, modifier):
    """The modifier after the first code point and after each further man,
    woman or person that starts a part of a joined sequence (as applySkinTone
    does); a U+FE0F right after a toned code point goes."""
    out = []
    part_start = True
    skip = False
    for i, c in enumerate(cps):
        if skip:
            skip = False
            continue
        out.append(c)
        tone_here = part_start and (i == 0 or c in PERSONS)
        part_start = c == 0x200D
        if tone_here:
            out.append(modifier)
            skip = i + 1 < len(cps) and cps[i + 1] == 0xFE0F
    return tuple(out)


def takes_tone(cps, qualified):
    return toned(cps, 0x1F3FB) in qualified


def keywords_for(table, text):
    value = table.get(text)
    if value is None:
        value = table.get(text.replace("\uFE0F", ""), "")
    return value.replace("\t", " ").replace("\n", " ")


def cpp_literal(data):
    out = []
    line = []
    for b in data:
        if b == 0x0A:
            line.append("\\n")
            out.append('"' + "".join(line) + '"')
            line = []
        elif b in (0x22, 0x5C) or b < 0x20 or b >= 0x7F or b == 0x3F:
            line.append("\\%03o" % b)
        else:
            line.append(chr(b))
    if line:
        out.append('"' + "".join(line) + '"')
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--emoji-test", required=True)
    ap.add_argument("--cldr-dir", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    need(args.emoji_test, "unicode-data")
    entries, qualified = read_emoji_test(args.emoji_test)
    tables = {}
    for lang in LANGUAGES:
        paths = [os.path.join(args.cldr_dir, "annotations", lang + ".xml"),
                 os.path.join(args.cldr_dir, "annotationsDerived", lang + ".xml")]
        for p in paths:
            need(p, "unicode-cldr-core")
        tables[lang] = read_annotations(paths)

    rows = {c: [] for c in CATEGORY_ORDER}
    for group, cps, name in entries:
        category = GROUPS.get(group)
        if category is None or any(c in MODIFIERS for c in cps):
            continue
        text = "".join(chr(c) for c in cps)
        fields = [category, text, title_case(name), "1" if takes_tone(cps, qualified) else "0"]
        fields += [keywords_for(tables[lang], text) for lang in LANGUAGES]
        rows[category].append("\t".join(fields))
    for c in CATEGORY_ORDER:
        if not rows[c]:
            fail("no emoji in category " + c)

    data = "".join(r + "\n" for c in CATEGORY_ORDER for r in rows[c]).encode("utf-8")
    source = ("// Generated by gen_emoji_table.py from the Unicode emoji and CLDR data. Do not edit.\n"
              "#include <cstddef>\n\nnamespace app {\n\n"
              "extern const char kEmojiTableText[];\nextern const std::size_t kEmojiTableSize;\n\n"
              "const char kEmojiTableText[] =\n" + cpp_literal(data) + ";\n"
              "const std::size_t kEmojiTableSize = %d;\n\n}  // namespace app\n" % len(data))
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write(source)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
