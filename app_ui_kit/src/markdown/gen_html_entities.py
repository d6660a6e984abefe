#!/usr/bin/env python3
"""Writes the HTML5 named character references as a sorted C++ table."""
import html.entities
import sys

rows = sorted((name[:-1], value) for name, value in html.entities.html5.items() if name.endswith(";"))
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("// Generated from Python's html.entities; do not edit.\n")
    out.write("struct EntityRow { const char* name; const char* utf8; };\n")
    out.write("static const EntityRow kEntityRows[] = {\n")
    for name, value in rows:
        encoded = "".join("\\x%02x" % b for b in value.encode("utf-8"))
        out.write('  {"%s", "%s"},\n' % (name, encoded))
    out.write("};\n")
