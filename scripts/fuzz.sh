#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz in their own clang tree
# (build/fuzz: every library compiled -fsanitize=fuzzer-no-link,address,
# undefined) and runs each over its seed corpus for FUZZ_SECONDS (default 30).
# New inputs go to a scratch folder; a crash, leak or undefined behaviour
# fails the run and leaves the crashing input in build/fuzz/artifacts/.
# The tree is built with -Werror: clang's -Wthread-safety there is the test
# command's check of the lock annotations (scripts/test.sh builds the
# annotated libraries in it before the harnesses).
#   FUZZ_SECONDS=600 scripts/fuzz.sh      # the long run
#   scripts/fuzz.sh --configure           # only configure build/fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-$(nproc)}
HARNESSES=(json_to_list ws_frame http_request process_packet api_request admin_execute)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDV_SANITIZER=fuzzer -DDV_WERROR=ON -DDV_BUILD_TESTS=OFF >/dev/null
[ "${1:-}" = --configure ] && exit 0
cmake --build build/fuzz -j "$JOBS" --target "${HARNESSES[@]/%/_fuzz}"

mkdir -p build/fuzz/artifacts
# Each harness is one process fuzzing for its own wall time: they run side by
# side, at most JOBS at once, and report in their order.
logs=$(mktemp -d)
for h in "${HARNESSES[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  (
    scratch=$(mktemp -d)
    work=$(mktemp -d)  # the harnesses' own data folders
    set +e
    TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "build/fuzz/tests/fuzz/${h}_fuzz" -max_total_time="$SECONDS_EACH" -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/artifacts/${h}-" "$scratch" "tests/fuzz/corpus/$h" >"$logs/$h.log" 2>&1
    echo $? >"$logs/$h.rc"
    rm -rf "$scratch" "$work"
  ) &
done
wait
failed=0
for h in "${HARNESSES[@]}"; do
  echo "== $h: ${SECONDS_EACH} s"
  tail -n 12 "$logs/$h.log"
  rc=$(cat "$logs/$h.rc" 2>/dev/null || echo 1)
  if [ "$rc" -ne 0 ]; then
    echo "$h failed ($rc); input kept in build/fuzz/artifacts/"
    failed=$rc
  fi
done
rm -rf "$logs"
exit "$failed"
