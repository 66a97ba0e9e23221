#!/usr/bin/env bash
# Checks the project includes of the library folders against the folder
# table of docs/ARCHITECTURE.md ("## Folders": folder | holds | may use).
#
# Every folder holding sources has one row. A file may include the files of
# its own folder and of the folders its row's "may use" cell names in
# backticks: a folder with a row of its own stands for its own files, a
# library folder without one (`core/`, `mvr/`, `gui/`) for every folder
# below it; words outside backticks (the outside libraries) are for the
# reader. Besides, no two folders include each other and no two headers
# include each other.
#
# Prints one line per offending include (file:line, the include, the folder,
# what its row allows) and exits 1; prints a one-line summary and exits 0
# when every include is allowed. Needs python3 (its standard library only).
#
#   scripts/check-layers.sh [source root]   (default: the checkout holding it)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
exec python3 - "$root" <<'PY'
import os
import re
import sys

root = sys.argv[1]
page = "docs/ARCHITECTURE.md"
source_suffixes = (".h", ".hpp", ".cpp", ".c")
include_line = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

problems = []


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


# The folder table: its rows after the header row; the may-use cell's
# folders are the words in backticks.
rows = {}
row_lines = {}
with open(os.path.join(root, page), encoding="utf-8") as handle:
    in_folders = False
    for number, line in enumerate(handle, 1):
        if line.startswith("## "):
            in_folders = line.strip() == "## Folders"
            continue
        if not in_folders or not line.startswith("|"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if cells[0] == "folder" or set(cells[0]) <= set("-: "):
            continue
        where = f"{page}:{number}"
        if len(cells) != 3:
            problems.append(f"{where}: the row of {cells[0]} has {len(cells)} cells, not 3 (folder, holds, may use)")
            continue
        folder = cells[0].strip("`").rstrip("/")
        if not os.path.isdir(os.path.join(root, folder)):
            problems.append(f"{where}: {folder}/ is no folder of the tree")
            continue
        if folder in rows:
            problems.append(f"{where}: {folder}/ has a second row (the first is line {row_lines[folder]})")
            continue
        uses = []
        for term in re.findall(r"`([^`]+)`", cells[2]):
            term = term.rstrip("/")
            if not os.path.exists(os.path.join(root, term)):
                problems.append(f"{where}: the may-use cell of {folder}/ names `{term}/`, which is not in the tree")
            uses.append(term)
        rows[folder] = uses
        row_lines[folder] = number

if not rows:
    print(f"check-layers: {page}: no folder table found under \"## Folders\"", file=sys.stderr)
    sys.exit(1)


def allows(own, target):
    """Whether a file of folder `own` may include `target`."""
    folder = os.path.dirname(target)
    if folder == own:
        return True
    for term in rows[own]:
        if term in rows:
            if folder == term:
                return True
        elif under(target, term):
            return True
    return False


# The files below the libraries the table speaks of (the first component of
# its folders), each with its quoted includes.
libraries = sorted({folder.split("/")[0] for folder in rows})
includes = {}  # file -> [(line, included file)]
for library in libraries:
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, library)):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith(source_suffixes):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root)
            found = []
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = include_line.match(line)
                    if match:
                        found.append((number, match.group(1)))
            includes[path] = found

unlisted = set()
folder_edges = {}  # (folder, included folder) -> first "file:line includes x"
checked = 0
for path, found in includes.items():
    own = os.path.dirname(path)
    if own not in rows:
        if own not in unlisted:
            unlisted.add(own)
            problems.append(f"{path}: its folder {own}/ has no row in {page}")
        continue
    for number, target in found:
        where = f"{path}:{number}"
        if not os.path.isfile(os.path.join(root, target)):
            problems.append(f"{where}: includes \"{target}\", which is no file written from the source root")
            continue
        checked += 1
        other = os.path.dirname(target)
        if other == own:
            continue
        folder_edges.setdefault((own, other), f"{where} includes {target}")
        if not allows(own, target):
            allowed = ", ".join(f"{term}/" for term in rows[own]) or "nothing of the project"
            problems.append(f"{where}: includes \"{target}\"; {own}/ may use only its own files and "
                            f"{allowed} ({page}:{row_lines[own]})")

for (first, second), example in sorted(folder_edges.items()):
    if first < second and (second, first) in folder_edges:
        problems.append(f"{first}/ and {second}/ include each other ({example}; "
                        f"{folder_edges[(second, first)]})")

headers = {path: {target for _, target in found} for path, found in includes.items() if path.endswith((".h", ".hpp"))}
for header, targets in sorted(headers.items()):
    for target in sorted(targets):
        if header < target and header in headers.get(target, ()):
            problems.append(f"{header} and {target} include each other")

for problem in problems:
    print(f"check-layers: {problem}", file=sys.stderr)
if problems:
    print(f"check-layers: {len(problems)} problem(s); fix the include or, where the use is meant, "
          f"the folder's row in {page}", file=sys.stderr)
    sys.exit(1)
print(f"check-layers: {len(rows)} folders, {checked} includes, each as {page} allows")
PY
