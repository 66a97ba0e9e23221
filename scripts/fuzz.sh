#!/usr/bin/env bash
# Builds one libFuzzer target of the file readers (tests/fuzz/) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/, makes its
# seed inputs from the shared corpus (../shared/corpus beside the source
# root) and runs it for the given number of seconds.
#
#   scripts/fuzz.sh TARGET SECONDS     one target, e.g. scripts/fuzz.sh model_3ds 60
#   scripts/fuzz.sh all SECONDS        every target in turn
#   scripts/fuzz.sh list               the target names
#
# New inputs that reach new code are kept in build-fuzz/corpus/TARGET/;
# an input that makes a target fail is written to build-fuzz/findings/TARGET/
# and the script exits non-zero. Clang and its runtime libraries are
# installed on first use (as root with apt-get; otherwise the command to run
# is printed), so the regular build and ./test.sh never need them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
corpus_root="${CORVALUME_CORPUS:-$root/../shared/corpus}"
jobs="${CORVALUME_JOBS:-5}"
if (( jobs > 5 )); then jobs=5; fi

targets() {
    for src in "$root"/tests/fuzz/*_fuzz.cpp; do
        basename "$src" _fuzz.cpp
    done
}

usage() {
    echo "usage: scripts/fuzz.sh TARGET|all SECONDS   (or: scripts/fuzz.sh list)" >&2
    echo "targets: $(targets | tr '\n' ' ')" >&2
    exit 2
}

if [[ "${1:-}" == "list" ]]; then
    targets
    exit 0
fi
[[ $# -eq 2 ]] || usage
target="$1"
seconds="$2"
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
known="$(targets)"
if [[ "$target" != "all" ]] && ! grep -qx -- "$target" <<<"$known"; then
    usage
fi


# Copies corpus files whose names match the patterns into a seed folder,
# leaving out files above 4 MB (they slow the mutations down more than they
# add).
copy_seeds() {
    local out="$1"
    shift
    local args=()
    for pattern in "$@"; do
        args+=(-o -iname "$pattern")
    done
    find "$corpus_root" -type f -size -4M \( "${args[@]:1}" \) -print0 |
        while IFS= read -r -d '' file; do
            cp "$file" "$out/$(printf '%s' "$file" | md5sum | cut -c1-16)-$(basename "$file" | tr -c 'A-Za-z0-9._-' '_')"
        done
}

# Extracts the named entry of every archive matching the pattern.
extract_seeds() {
    local out="$1" pattern="$2" entry="$3"
    find "$corpus_root" -type f -size -4M -iname "$pattern" -print0 |
        while IFS= read -r -d '' file; do
            local name
            name="$(printf '%s' "$file" | md5sum | cut -c1-16)-$entry"
            unzip -p -C "$file" "$entry" >"$out/$name" 2>/dev/null || true
            [[ -s "$out/$name" ]] || rm -f "$out/$name"
        done
}

make_seeds() {
    local name="$1" out="$build/seeds/$1"
    rm -rf "$out"
    mkdir -p "$out"
    if [[ ! -d "$corpus_root" ]]; then
        echo "No corpus at $corpus_root: $name starts without seeds." >&2
    fi
    case "$name" in
        mvr_package) [[ -d "$corpus_root" ]] && copy_seeds "$out" '*.mvr' ;;
        gdtf_archive) [[ -d "$corpus_root" ]] && copy_seeds "$out" '*.gdtf' ;;
        scene_description)
            [[ -d "$corpus_root" ]] && copy_seeds "$out" 'GeneralSceneDescription.xml'
            [[ -d "$corpus_root" ]] && extract_seeds "$out" '*.mvr' GeneralSceneDescription.xml
            ;;
        gdtf_description)
            [[ -d "$corpus_root" ]] && copy_seeds "$out" 'description.xml' 'resolution_test*.xml' 'test*.xml' \
                'missing_channels.xml' 'Virtual-res-issue-test-file.xml'
            [[ -d "$corpus_root" ]] && extract_seeds "$out" '*.gdtf' description.xml
            ;;
        glb) [[ -d "$corpus_root" ]] && copy_seeds "$out" '*.glb' ;;
        model_3ds) [[ -d "$corpus_root" ]] && copy_seeds "$out" '*.3ds' ;;
        svg_symbol) [[ -d "$corpus_root" ]] && copy_seeds "$out" '*.svg' ;;
        layout_json)
            find "$root/resources/library/default_layouts" "$root/tests/core/config/data" -type f -name '*.json' \
                -exec cp -t "$out" {} + 2>/dev/null || true
            ;;
        dictionary_json)
            cp "$root"/resources/library/fixtures/*.json "$root"/resources/library/trusses/*.json "$out"/ \
                2>/dev/null || true
            ;;
    esac
    echo "$name: $(find "$out" -type f | wc -l) seed inputs"
}

run_target() {
    local name="$1"
    make_seeds "$name"
    local work="$build/work/$name"
    rm -rf "$work"
    mkdir -p "$build/corpus/$name" "$build/findings/$name" "$work"
    echo "Running fuzz_$name for $seconds s"
    local status=0
    CORVALUME_FUZZ_WORK="$work" \
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_odr_violation=0:allocator_may_return_null=1" \
        LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/ubsan.supp" \
        "$build/fuzz_bin/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/findings/$name/" \
        "$build/corpus/$name" "$build/seeds/$name" || status=$?
    rm -rf "$work"
    if [[ $status -ne 0 ]]; then
        echo "fuzz_$name failed (exit $status); the input is in $build/findings/$name/" >&2
    fi
    return $status
}

"$root/scripts/install-deps.sh" clang libclang-rt-14-dev
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$build/fuzz_bin" \
    -DCORVALUME_FUZZ=ON -DCORVALUME_BUILD_TESTS=OFF -DCORVALUME_BUILD_BENCH=OFF >/dev/null
if [[ "$target" == "all" ]]; then
    mapfile -t names < <(targets)
else
    names=("$target")
fi
cmake --build "$build" -j "$jobs" --target "${names[@]/#/fuzz_}"
failed=0
for name in "${names[@]}"; do
    run_target "$name" || failed=1
done
exit $failed
