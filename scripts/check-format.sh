#!/usr/bin/env bash
# Fails when a C++ file under version control differs from what the root
# .clang-format makes of it, naming each such file and the first line that
# differs. Fix with: clang-format -i <file>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format}"
if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "check-format: $formatter is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
count=$(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' | wc -l)
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
# --dry-run prints one warning per differing place and -Werror makes it fail.
if ! git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' |
    xargs -0 -P "$(nproc)" -n 25 "$formatter" --style=file --dry-run -Werror --ferror-limit=1 2>"$report"; then
    grep -E '^[^ ].*: error:' "$report" | sed 's/^/check-format: /' >&2 || cat "$report" >&2
    files=$(grep -E '^[^ ].*: error:' "$report" | cut -d: -f1 | sort -u | wc -l)
    echo "check-format: $files file(s) differ from .clang-format (clang-format -i <file>)" >&2
    exit 1
fi
echo "check-format: $count files formatted as .clang-format says"
