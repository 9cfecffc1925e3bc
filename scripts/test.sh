#!/usr/bin/env bash
# Builds everything and runs every suite:
#   1. AddressSanitizer + UndefinedBehaviorSanitizer build (-O1, assertions
#      kept), every test but the benchmarks (label "bench");
#   2. ThreadSanitizer build of the concurrency tests (-O1), run again under it;
#   3. the lock annotations: the annotated libraries built with clang
#      (-Wthread-safety -Werror) in the libFuzzer tree;
#   4. the libFuzzer harnesses (that clang tree), 30 s each over their corpora.
# Fails on the first failing step. docs/testing.md says what it takes on 8 and
# on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

scripts/install-deps.sh
# The end-to-end clients' npm packages, once, before the suites run in
# parallel: two tests installing them at the same moment collide.
if [ ! -d tests/e2e/node_modules/playwright-core ] || [ ! -d tests/e2e/node_modules/ws ]; then
  (cd tests/e2e && npm ci --no-audit --no-fund)
fi

JOBS=${JOBS:-$(nproc)}
# ccache keys on paths relative to the clone, so a fresh clone elsewhere (CI's)
# reuses what an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export TZ=${TZ:-UTC}
# CTest runs the suites side by side by the share of a core each keeps busy
# (RESOURCE_GROUPS "cpu:N", cmake/DorvikTargets.cmake): six slots a core, a
# CPU-bound test takes six, an end-to-end suite that mostly waits one or two.
# The longest start first (their COST, then CTest's own record of the last
# run). At most 24 tests at once: each suite's sanitized service and browsers
# take memory.
cpu_slots() {
  local slots=$ROOT/$1/cpu_slots.json tests=$((JOBS * 6))
  [ "$tests" -le 24 ] || tests=24
  printf '{"version":{"major":1,"minor":0},"local":[{"cpu":[{"id":"0","slots":%d}]}]}\n' \
    $((JOBS * 6)) >"$slots"
  echo "--resource-spec-file $slots -j $tests"
}

# Each stage's heading says when it began, so a log shows where the time went.
stage() { echo "== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDV_OPTIMIZE=1 -DDV_SANITIZER=address \
  -DDV_WERROR=ON -DDV_BUILD_BENCH=ON >/dev/null
cmake --build build/asan -j "$JOBS"
stage "AddressSanitizer + UndefinedBehaviorSanitizer suites"
# shellcheck disable=SC2046
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure $(cpu_slots build/asan) --timeout 1800 -LE bench ||
  { rc=$?; scripts/ctest-failures.sh build/asan; exit $rc; }

stage "ThreadSanitizer build of the concurrency tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDV_OPTIMIZE=1 -DDV_SANITIZER=thread \
  -DDV_WERROR=ON -DDV_CONCURRENCY_ONLY=ON >/dev/null
cmake --build build/tsan -j "$JOBS"
stage "ThreadSanitizer suites"
# shellcheck disable=SC2046
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -L concurrency --output-on-failure $(cpu_slots build/tsan) --timeout 1800 --no-tests=error ||
  { rc=$?; scripts/ctest-failures.sh build/tsan; exit $rc; }

# One clang tree serves both: the libraries the harnesses link are the ones
# the annotations are checked in (scripts/fuzz.sh configures it the same way).
stage "Lock annotations: clang -Wthread-safety -Werror of the annotated libraries"
scripts/fuzz.sh --configure
cmake --build build/fuzz -j "$JOBS" --target dv_ring dv_tournaments dv_admin

stage "libFuzzer harnesses, ${FUZZ_SECONDS:-30} s each"
scripts/fuzz.sh
stage "Every step passed"
