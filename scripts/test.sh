#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# address and undefined-behaviour sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
# Everything a test needs is provided here, so a test that would skip for want of it fails.
export TARROWIND_TEST_NEEDS_ALL=1

# A private PostgreSQL server for the server engine's tests, stopped however the run ends.
eval "$(bash scripts/pg-test-server.sh start)"
trap 'bash scripts/pg-test-server.sh stop "$TARROWIND_TEST_PG_DIR"' EXIT
passed=0
# The benchmarks are built by the release preset, by hand; here they only cost time. Line tables
# (-g1) are all that a failure's stack needs, and lld links the test programs in a quarter of
# the time: together they take about a third off each build.
build_options=(-DTARROWIND_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
for preset in dev asan; do
    echo "== $preset build"
    cmake --preset "$preset" "${build_options[@]}" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset tests"
    ctest --preset "$preset" | tee "build/$preset-ctest.log"
    count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "build/$preset-ctest.log")
    if grep -q -E 'Skipped|Not Run' "build/$preset-ctest.log"; then
        echo "$preset: a test program was skipped; under this script none may be" >&2
        exit 1
    fi
    passed=$((passed + ${count:-0}))
done

# The Debian package of the dev build, unpacked and used as installed (no ctest here).
echo "== package"
bash scripts/test-package.sh build/dev | tee build/package-test.log
count=$(sed -n 's/^package: \([0-9]*\) passed, 0 failed$/\1/p' build/package-test.log)
passed=$((passed + ${count:-0}))

# A short fuzzing run of the Access engine (clang, libFuzzer, address sanitizer), seeded
# with the smaller Access files of the tests. A crash, hang or leak fails the run.
echo "== fuzz (30 s)"
fuzz_dir=build/fuzz
cmake -S fuzz -B "$fuzz_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz_dir"
bash fuzz/make-corpus.sh "$(pwd)/tests/data" "$fuzz_dir/seeds"
mkdir -p "$fuzz_dir/corpus" "$fuzz_dir/artifacts"
if ! "$fuzz_dir/fuzz_access_read" -max_total_time=30 -timeout=10 -rss_limit_mb=3072 \
    -artifact_prefix="$fuzz_dir/artifacts/" "$fuzz_dir/corpus" "$fuzz_dir/seeds" \
    >"$fuzz_dir/last-run.log" 2>&1; then
    tail -n 60 "$fuzz_dir/last-run.log"
    echo "fuzzing found a fault; the input is in $fuzz_dir/artifacts" >&2
    exit 1
fi
tail -n 1 "$fuzz_dir/last-run.log"

echo "tests: $passed passed, 0 failed"
