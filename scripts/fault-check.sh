#!/usr/bin/env bash
# Puts each guarded fault of tests/faults/ back into a scratch copy of this
# clone, rebuilds the targets it names in an AddressSanitizer tree, runs the
# test that must catch it, and says which tests still pass on their fault.
#
#   scripts/fault-check.sh [--control] [--keep] [NAME ...]
#
# NAME is a file of tests/faults/ without ".fault" (default: every one).
# --control also runs each test once without its fault first (it must pass).
# --keep leaves the scratch copy (FAULT_CHECK_DIR, default a fresh folder under
# /tmp) for a look. Exits 0 only when every fault was caught.
#
# A fault file is a header, a line "---", then the fault as `git diff` prints
# it from the top of the clone:
#   what: a one-second wait after the API's "API not enabled" refusal
#   build: DVService
#   test: DVService.api_e2e
#   ---
#   diff --git a/server/... b/server/...
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

control=0 keep=0 names=()
for a in "$@"; do
  case $a in
    --control) control=1 ;;
    --keep) keep=1 ;;
    -h | --help) sed -n '2,19p' "$0"; exit 0 ;;
    *) names+=("$a") ;;
  esac
done
if ((${#names[@]} == 0)); then
  for f in tests/faults/*.fault; do names+=("$(basename "$f" .fault)"); done
fi

field() { sed -n "1,/^---\$/s/^$1:[[:space:]]*//p" "$2" | head -n 1; }
body() { sed '1,/^---$/d' "$1"; }

for n in "${names[@]}"; do
  f=tests/faults/$n.fault
  [ -f "$f" ] || { echo "no such fault: $f" >&2; exit 2; }
  for k in what build test; do
    [ -n "$(field "$k" "$f")" ] || { echo "$f: no '$k:' line" >&2; exit 2; }
  done
done

SCRATCH=${FAULT_CHECK_DIR:-$(mktemp -d /tmp/dv-fault-check.XXXXXX)}
cleanup() {
  if ((keep)); then
    echo "scratch copy kept: $SCRATCH"
  else
    git -C "$ROOT" worktree remove --force "$SCRATCH/src" 2>/dev/null || true
    rm -rf "$SCRATCH"
  fi
}
trap cleanup EXIT
if [ ! -d "$SCRATCH/src" ]; then
  git worktree add --detach "$SCRATCH/src" HEAD >/dev/null
fi
SRC=$SCRATCH/src
# The working tree as it is, uncommitted changes included, is what is checked.
git diff HEAD --binary | (cd "$SRC" && git apply --allow-empty)
git ls-files --others --exclude-standard -z | xargs -0 -r cp --parents -t "$SRC"
(cd "$SRC" && git add -A && git -c user.name=fault-check -c user.email=fault-check@localhost \
  commit -q --allow-empty -m "the tree under check")
if [ ! -d "$SRC/tests/e2e/node_modules" ]; then
  if [ -d tests/e2e/node_modules ]; then
    ln -s "$ROOT/tests/e2e/node_modules" "$SRC/tests/e2e/node_modules"
  else
    (cd "$SRC/tests/e2e" && npm ci --no-audit --no-fund >/dev/null)
  fi
fi

JOBS=${JOBS:-$(nproc)}
export CCACHE_BASEDIR=$SRC CCACHE_NOHASHDIR=1 TZ=${TZ:-UTC}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S "$SRC" -B "$SRC/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDV_OPTIMIZE=1 \
  -DDV_SANITIZER=address -DDV_WERROR=ON -DDV_BUILD_BENCH=ON >/dev/null

LOGS=$SCRATCH/logs
mkdir -p "$LOGS"
build() {  # $1: targets (space separated), $2: log
  # shellcheck disable=SC2086
  cmake --build "$SRC/build/asan" -j "$JOBS" --target $1 >"$2" 2>&1
}
run_test() {  # $1: ctest regex, $2: log; 0 when every matched test passed
  ctest --test-dir "$SRC/build/asan" -R "$1" --no-tests=error --timeout 2400 --output-on-failure >"$2" 2>&1
}

caught=() missed=() broken=()
for n in "${names[@]}"; do
  f=$ROOT/tests/faults/$n.fault
  what=$(field what "$f") targets=$(field build "$f") regex=$(field test "$f")
  echo "== $n: $what"
  git -C "$SRC" reset -q --hard && git -C "$SRC" clean -qfd -e build -e tests/e2e/node_modules
  if ((control)); then
    if ! build "$targets" "$LOGS/$n.control-build.log"; then
      echo "   the tree without the fault does not build ($LOGS/$n.control-build.log)"
      broken+=("$n"); continue
    fi
    if ! run_test "$regex" "$LOGS/$n.control.log"; then
      echo "   $regex fails without the fault ($LOGS/$n.control.log)"
      broken+=("$n"); continue
    fi
  fi
  if ! body "$f" | git -C "$SRC" apply --whitespace=nowarn; then
    echo "   the fault no longer applies"
    broken+=("$n"); continue
  fi
  if ! build "$targets" "$LOGS/$n.build.log"; then
    echo "   the tree with the fault does not build ($LOGS/$n.build.log)"
    broken+=("$n"); continue
  fi
  start=$SECONDS
  if run_test "$regex" "$LOGS/$n.log"; then
    echo "   STILL PASSES on its fault: $regex ($((SECONDS - start)) s, $LOGS/$n.log)"
    missed+=("$n")
  else
    echo "   caught by $regex ($((SECONDS - start)) s)"
    caught+=("$n")
  fi
done
git -C "$SRC" reset -q --hard

echo "== ${#caught[@]} caught, ${#missed[@]} still passing on their fault, ${#broken[@]} not checked"
((${#missed[@]} == 0)) || echo "still passing: ${missed[*]}"
((${#broken[@]} == 0)) || echo "not checked: ${broken[*]}"
if ((${#missed[@]} || ${#broken[@]})); then
  keep=1
  exit 1
fi
