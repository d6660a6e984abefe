#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher floor.

The floors, lowest first (a file may include its own floor and any below):
the engine; the kits, host_common and the plug-ins; the application's
config, constants, models, utils, l10n and generated code; its server client
(legacy/); data, domain and services; state; the screens (ui/); and the
composition (app/). A kit never includes the application. testing/, bench/
and the hosts stand beside the tree and are not checked.

An include is resolved to a file of the tree by its path: first beside the
including file, then under each include root of the tree (the application's
folder, its server client's, each kit's include/ and source folder).

  scripts/check_includes.py            # prints each upward include, exit 1 if any
"""
from __future__ import annotations

import os
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

APP = "pelorin_chat"
FLOORS = [
    ["engine"],
    ["app_core_kit", "app_log_kit", "app_print_kit", "app_qr_kit", "app_spell_kit", "app_update_kit",
     "app_ui_kit", "hv_ipc", "passkey_client_kit", "keyboard_layout_converter", "gst_camera_kit", "host_common",
     "plugins"],
    [f"{APP}/config", f"{APP}/constants", f"{APP}/models", f"{APP}/utils", f"{APP}/l10n", f"{APP}/generated"],
    [f"{APP}/legacy"],
    [f"{APP}/data", f"{APP}/domain", f"{APP}/services"],
    [f"{APP}/state"],
    [f"{APP}/ui"],
    [f"{APP}/app"],
]
CHECKED = [folder for floor in FLOORS for folder in floor]
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".mm"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def floor_of(relative: str) -> int | None:
    best = None
    for level, floor in enumerate(FLOORS):
        for folder in floor:
            if relative == folder or relative.startswith(folder + "/"):
                if best is None or len(folder) > best[1]:
                    best = (level, len(folder))
    return None if best is None else best[0]


def include_roots() -> list[Path]:
    roots = [ROOT / APP, ROOT / APP / "legacy", ROOT]
    for floor in FLOORS[:2]:
        for folder in floor:
            base = ROOT / folder
            roots += [base / "include", base / "src", base]
    return [r for r in roots if r.is_dir()]


def sources() -> list[Path]:
    found = []
    for folder in CHECKED:
        base = ROOT / folder
        if not base.is_dir():
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = [d for d in dirnames if d not in ("build", "node_modules")]
            found += [Path(dirpath) / f for f in filenames if Path(f).suffix in SOURCE_SUFFIXES]
    return found


def resolve(including: Path, name: str, roots: list[Path]) -> Path | None:
    for base in [including.parent, *roots]:
        candidate = base / name
        if candidate.is_file():
            return candidate
    return None


def main() -> int:
    roots = include_roots()
    upward = []
    for path in sorted(sources()):
        own = floor_of(path.relative_to(ROOT).as_posix())
        text = path.read_text(encoding="utf-8", errors="replace")
        for name in INCLUDE.findall(text):
            target = resolve(path, name, roots)
            if target is None:
                continue  # a generated header or one of a library
            level = floor_of(target.resolve().relative_to(ROOT).as_posix())
            if level is not None and own is not None and level > own:
                upward.append((f"{path.relative_to(ROOT)}: {name}", target.relative_to(ROOT)))
    for key, target in upward:
        print(f"{key}: {target} is on a higher floor")
    print(f"includes: {len(upward)} pointing up")
    return 1 if upward else 0

if __name__ == "__main__":
    sys.exit(main())
