#!/usr/bin/env bash
# Builds a Release DVService and runs it in the foreground on its embedded
# defaults: the registry store at its default place, the data folder at the
# default shared-documents place. Ctrl-C (SIGINT) or SIGTERM stops it in order.
# Arguments are passed on to DVService (for example ManualStart).
#
# On a data folder without System.db the first-run set-up comes first
# (scripts/first_run_setup.py): one run of DVService creates the stores, then
# the site name, auto start, a starting balance and six ring tables are
# written into them, and the Administrator gets a password (DV_ADMIN_PASSWORD,
# else a generated one), printed once; a DV_ADMIN_PASSWORD given on a later
# run is ignored, with a line saying so and how to change the password. Every
# run then prints the players' address and the console's (on LocalIP's first
# address when the service is kept on one, else on the machine's name).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$JOBS" --target DVService

python3 scripts/first_run_setup.py build/release/server/DVService

echo "== DVService running in the foreground (Ctrl-C stops it)"
exec build/release/server/DVService "$@"
