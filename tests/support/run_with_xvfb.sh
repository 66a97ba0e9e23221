#!/usr/bin/env bash
# Runs one test program on a virtual X server of its own, so that window
# tests running in parallel never share input focus, pointer or keyboard.
# Xvfb picks a free display itself (-displayfd); without Xvfb the program
# runs on whatever display the environment names.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/cvlm-xvfb.XXXXXX")"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 500); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.01
done
display="$(head -n 1 "$work/display" 2>/dev/null || true)"
if [[ -z "$display" ]]; then
    echo "run_with_xvfb: the virtual X server did not start" >&2
    cat "$work/xvfb.log" >&2
    kill "$xvfb" 2>/dev/null
    rm -rf "$work"
    exit 1
fi
export DISPLAY=":$display"
"$@"
rc=$?
kill "$xvfb" 2>/dev/null
# A server that does not go within two seconds is stopped for good, so a
# finished test never waits on it.
for _ in $(seq 1 200); do
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.01
done
kill -9 "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$work"
exit "$rc"
