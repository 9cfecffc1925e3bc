#!/usr/bin/env bash
# Builds everything and runs every suite:
#   1. AddressSanitizer + UndefinedBehaviorSanitizer build, every test;
#   2. ThreadSanitizer build of the concurrency tests, run again under it;
#   3. the lock annotations: a clang build (-Wthread-safety -Werror) of the
#      annotated libraries;
#   4. the libFuzzer harnesses (clang tree), 30 s each over their corpora.
# Fails on the first failing step.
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

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDV_SANITIZER=address \
  -DDV_WERROR=ON -DDV_BUILD_BENCH=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 600 ||
  { rc=$?; scripts/ctest-failures.sh build/asan; exit $rc; }

echo "== ThreadSanitizer build of the concurrency tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDV_SANITIZER=thread \
  -DDV_WERROR=ON -DDV_CONCURRENCY_ONLY=ON >/dev/null
cmake --build build/tsan -j "$JOBS"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -L concurrency --output-on-failure -j "$JOBS" --timeout 600 --no-tests=error ||
  { rc=$?; scripts/ctest-failures.sh build/tsan; exit $rc; }

echo "== Lock annotations: clang -Wthread-safety -Werror of the annotated libraries"
CXX=clang++ cmake -S . -B build/clang -G Ninja -DDV_WERROR=ON -DDV_BUILD_TESTS=OFF >/dev/null
cmake --build build/clang -j "$JOBS" --target dv_ring dv_tournaments dv_admin

echo "== libFuzzer harnesses, ${FUZZ_SECONDS:-30} s each"
scripts/fuzz.sh
