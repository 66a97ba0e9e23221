#!/usr/bin/env bash
# Sets up what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-test/) and runs them through CTest
# under xvfb-run, so GUI and OpenGL tests get an X server with Mesa's
# software OpenGL.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/install-deps.sh"
# The style and the folders' include rules are checked before anything is
# built: a misformatted file or an include the architecture page does not
# allow fails the run at once.
"$root/scripts/check-format.sh"
"$root/scripts/check-layers.sh"
build="$root/build-test"
jobs="${CORVALUME_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCORVALUME_SANITIZE=ON -DCORVALUME_BUILD_TESTS=ON -DCORVALUME_BENCH_LINK=OFF >/dev/null
cmake --build "$build" -j "$jobs"
# __tls_get_addr is not intercepted: the sanitizer's guess at the bounds of
# a dynamic TLS block it did not allocate reads a header that is not there
# when the block happens to start 16 bytes into a page, and the leak check at
# exit then scans a made-up range and crashes ("Tracer caught signal 11").
# Whether that happens depends on the heap layout within a page, so the same
# test crashes on every try on one machine and never on another. The blocks
# stay reachable for the leak check through the thread's DTV, which lies in
# the thread descriptor that is scanned with the static TLS.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/ubsan.supp"
export LIBGL_ALWAYS_SOFTWARE=1
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
# Mesa's software renderer starts a drawing thread per core in every GL
# process; with many test processes at once that oversubscribes the machine.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# Tests make scratch folders in TMPDIR and some check what is left there:
# give them one of their own instead of the machine's shared one.
export TMPDIR="$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
cd "$build"
# Every test runs once: a test that fails only now and then has a fault of
# its own (a race, a leaked setting) and is shown, not retried away.
xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
