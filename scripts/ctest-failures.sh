#!/usr/bin/env bash
# After a failed ctest run: one line for each failing test with where and
# why it failed, printed last, where the tail of a CI log shows it.
#   ctest-failures.sh BUILD_DIR
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  / Testing: / { name = $3; where = ""; why = ""; last = ""; inout = 0; next }
  /^Output:$/ { inout = 1; next }
  /^<end of output>$/ { inout = 0; next }
  inout && /[^ -]/ && !/^(Ran |FAILED \(|OK$)/ { last = $0 }
  inout && /^  File ".*", line [0-9]+/ { where = $0; sub(/^  File "[^"]*\//, "", where); sub(/", line /, ":", where); sub(/,.*/, "", where) }
  inout && /^[^ ].*(test|_e2e)\.[a-z]+:[0-9]+: Failure$/ { where = $1; sub(/: Failure$/, "", where); nextwhy = 1; next }
  inout && nextwhy { why = $0; nextwhy = 0; next }
  inout && /(Error|Exception)(:| )/ && !/ResourceWarning/ { why = $0 }
  inout && /^(ERROR|FAIL): / { why = $0 }
  /^Test Failed/ { print "FAILED " name ": " where " " substr(why != "" ? why : last, 1, 400) }' "$log"
