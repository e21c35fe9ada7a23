#!/usr/bin/env python3
"""Fails when a folder includes a header of a layer above it, or of a sibling it must not know.

The core's layers, from the bottom: platform, plist, paths and formats (siblings), model, copier
(which asks formats what the documents around a project name), app.
The front ends cli and gui sit on app and do not know each other."""
import pathlib
import re
import subprocess
import sys

CORE = {
    "platform": set(),
    "plist": {"platform"},
    "paths": {"platform"},
    "formats": {"platform"},
    "model": {"plist", "paths", "platform"},
    "copier": {"model", "formats", "plist", "paths", "platform"},
    "app": {"copier", "model", "plist", "paths", "platform"},
}
ALL_CORE = set(CORE)
ALLOWED = dict(CORE)
ALLOWED["cli"] = ALL_CORE
ALLOWED["gui"] = ALL_CORE
ALLOWED["bench"] = ALL_CORE
ALLOWED["fuzz"] = ALL_CORE
ALLOWED["tests"] = ALL_CORE | {"gui"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.M)


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=root, capture_output=True, text=True,
                           check=True).stdout.split()
    bad = []
    for name in files:
        folder = name.split("/", 1)[0]
        if folder not in ALLOWED:
            continue
        path = root / name
        if not path.is_file():
            continue
        allowed = ALLOWED[folder] | {folder}
        # Only the window's own tests may include the window's headers.
        if folder == "tests" and not name.startswith("tests/gui/"):
            allowed = allowed - {"gui"}
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) in ALLOWED and m.group(1) not in allowed:
                bad.append(f"{name}:{number}: {folder}/ must not include {m.group(1)}/: {line.strip()}")
    for line in bad:
        print(f"check-layers: {line}", file=sys.stderr)
    if not bad:
        print(f"check-layers: {len(files)} files include only what their layer may")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
