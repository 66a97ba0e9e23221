#!/usr/bin/env bash
# Sets up what is missing, builds Corvalume (Release, in build/) and starts it.
# Usage: ./run.sh [file.cvlm|file.mvr]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALUME_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target corvalume
args=()
for a in "$@"; do
    if [[ "$a" != /* && -e "$a" ]]; then a="$PWD/$a"; fi
    args+=("$a")
done
export GDK_BACKEND="${GDK_BACKEND:-x11}"
exec "$root/build/corvalume" "${args[@]}"
