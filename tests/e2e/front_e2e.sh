#!/usr/bin/env bash
# End-to-end checks of the network front with real peers: curl, openssl
# s_client, ss and the npm `ws` client, against DVService itself on loopback
# ports. Usage: front_e2e.sh <DVService> <front host>
# Each phase starts DVService on a temporary registry root (DV_REGISTRY_ROOT)
# and data folder with the instance settings as registry values and the other
# settings in System.db, and stops it with SIGTERM before the settings change.
# The small front host is used only for the per-minute admission report, which
# the service does not run on demand. Every process and file this script makes
# is removed at the end.
set -euo pipefail
DVSERVICE=$1
HOST=$2
# The interpreter CMake chose for every test (DV_PYTHON), else python3.
PYTHON=${DV_PYTHON:-python3}
HERE=$(cd "$(dirname "$0")" && pwd)
TMP=$(mktemp -d /tmp/dv-front-e2e.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT

if [ ! -d "$HERE/node_modules/ws" ]; then (cd "$HERE" && npm ci --no-audit --no-fund >/dev/null); fi

FAILS=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; FAILS=$((FAILS + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# Not port 0: the kernel hands that out from the ephemeral range, where another
# test's outgoing connection may take it before the service binds it (see
# service_e2e.free_port).
free_port() { "$PYTHON" -c 'import sys; sys.path.insert(0, sys.argv[1]); import service_e2e; print(service_e2e.free_port())' "$HERE"; }
# Bounds on waits that only a hung service reaches (a sanitized build on two
# busy cores is slow, not stuck).
HANG=180
http_code() { curl -s -o /dev/null --max-time "$HANG" -w '%{http_code}' "$@" || true; }

# --- Test CA, and a server key (encrypted) and certificate it signs ---------
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Dorvik Test CA" \
  -keyout "$TMP/ca.key" -out "$TMP/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -passout pass:Key-Pass-1 -subj "/CN=localhost" \
  -keyout "$TMP/server.key" -out "$TMP/server.csr" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2\n' >"$TMP/san.ext"
openssl x509 -req -in "$TMP/server.csr" -CA "$TMP/ca.pem" -CAkey "$TMP/ca.key" -CAcreateserial -days 2 \
  -extfile "$TMP/san.ext" -out "$TMP/server.pem" >/dev/null 2>&1
check "server key is encrypted" grep -q "ENCRYPTED" "$TMP/server.key"

# --- The instance: registry root and data folder -----------------------------
REG=$TMP/registry
KEY="$REG/Software/Quennel/Dorvik 7"
DATA=$TMP/data/
mkdir -p "$KEY" "$DATA/WebRoot/Sub"
reg() { printf '%s' "$2" >"$KEY/$1"; }
setting() { sqlite3 "$DATA/System.db" "REPLACE INTO Settings (Property, Value) VALUES ('$1', '$2');"; }
HTTP=$(free_port); WS=$(free_port); HTTPS=$(free_port); WSS=$(free_port)
reg DataFolder "$DATA"; reg HTTPPort "$HTTP"; reg WSPort "$WS"; reg HTTPSPort "$HTTPS"; reg WSSPort "$WSS"
reg LocalIP All; reg SSL No
URL=http://127.0.0.1:$HTTP

echo "hello web root" >"$DATA/WebRoot/Hello.txt"
echo "nested" >"$DATA/WebRoot/Sub/Page.html"
echo "secret" >"$DATA/secret.txt"
ln -s ../secret.txt "$DATA/WebRoot/link.txt"
touch -d "2024-03-01 12:00:00 UTC" "$DATA/WebRoot/Hello.txt"

DV=
# start_dv [args]: starts DVService; waits until "/" answers with one of the
# codes in WANT (a regular expression; default: any answer).
start_dv() {
  DV_REGISTRY_ROOT=$REG TZ=UTC ASAN_OPTIONS=detect_leaks=1 "$DVSERVICE" "$@" >>"$TMP/dv.out" 2>&1 &
  DV=$!
  PIDS+=("$DV")
  local want=${WANT:-'[1-5][0-9][0-9]'}
  # A busy machine can take long to start a sanitized build: a bound only a
  # hang reaches.
  local end=$((SECONDS + HANG))
  while [ "$SECONDS" -lt "$end" ]; do
    [[ "$(http_code "$URL/")" =~ ^($want)$ ]] && return 0
    kill -0 "$DV" 2>/dev/null || break
    sleep 0.1
  done
  echo "DVService did not start as wanted ($want)"; cat "$TMP/dv.out"; exit 1
}
stop_dv() {
  kill -TERM "$DV"
  local rc=0; wait "$DV" || rc=$?
  check "DVService ends cleanly on SIGTERM (exit $rc)" test "$rc" = 0
  # Against a sanitizer build: no report in this run's output.
  check "no sanitizer report" bash -c "! grep -q 'ThreadSanitizer\|AddressSanitizer\|runtime error:' '$TMP/dv.out'"
}
# A stop flushes the logs to their files.
logs() { cat "$DATA"/Logs/"$1"* 2>/dev/null || true; }
dv_threads() { cat /proc/"$DV"/task/*/comm 2>/dev/null; }

# A first start writes System.db with every default; the game server then
# starts by itself whenever the service is started without "ManualStart".
start_dv
stop_dv
setting SiteName "Front E2E"
setting AutoStart Yes
setting KeepAlive Yes

# ============ LocalIP All, SSL off, game server stopped =======================
WANT=503 start_dv ManualStart
ss_a=$(ss -ltnH)
check "ss: HTTP bound on every address" grep -Eq "(\*|\[::\]):$HTTP " <<<"$ss_a"
check "ss: WS bound on every address" grep -Eq "(\*|\[::\]):$WS " <<<"$ss_a"
check "ss: HTTPS closed while SSL is off" bash -c "! grep -q ':$HTTPS ' <<<\"\$0\"" "$ss_a"
check "ss: WSS closed while SSL is off" bash -c "! grep -q ':$WSS ' <<<\"\$0\"" "$ss_a"
check "no HTTPS or WSS listener thread while SSL is off" bash -c "! grep -q '^WSS\\|^HTTPS' <<<\"\$0\"" "$(dv_threads)"
code=$(http_code "$URL/")
check "503 for the player page while stopped (got $code)" test "$code" = 503
code=$(curl -s -o "$TMP/body" --max-time "$HANG" -w '%{http_code}' "$URL/admin/anything" || true)
check "admin path works while stopped: 404 Invalid admin command (got $code)" \
  bash -c "[ $code = 404 ] && grep -qxF 'Invalid admin command: \\admin\\anything' '$TMP/body'"
node "$HERE/ws_front.mjs" stopped "$WS" && pass "ws: admin 101, player nothing while stopped" || fail "ws stopped"
stop_dv

# ============ LocalIP All, SSL off, game server running =======================
WANT=200 start_dv
curl -s -i "$URL/No%3Csuch%3E&Thing" >"$TMP/r404"
check "404 status" grep -q "^HTTP/1.1 404" "$TMP/r404"
check "404 escaped body" bash -c "[ \"\$(sed -n '\$p' '$TMP/r404')\" = 'Invalid command: \\no&lt;such&gt;&amp;thing' ]"

curl -s -i "$URL/hello.TXT" >"$TMP/r200"
check "WebRoot file served without regard to case" grep -q "^hello web root" "$TMP/r200"
lm=$(grep -i '^Last-Modified:' "$TMP/r200" | cut -d' ' -f2- | tr -d '\r')
check "Last-Modified is the file's date" test "$lm" = "Fri, 01 Mar 2024 12:00:00 GMT"
code=$(http_code -H "If-Modified-Since: $lm" "$URL/hello.txt")
check "304 with If-Modified-Since (got $code)" test "$code" = 304
code=$(http_code -H "If-Modified-Since: Fri, 01 Mar 2024 12:00:01 GMT" "$URL/hello.txt")
check "a second later gives the whole file (got $code)" test "$code" = 200
check "nested WebRoot file" bash -c "curl -s '$URL/sub/page.html' | grep -qx nested"
for p in "/../secret.txt" "/%2e%2e/secret.txt" "/sub/%2E%2E/%2e%2e/secret.txt" "/sub%5C..%5C..%5Csecret.txt" \
         "/sub\\..\\..\\secret.txt" "/link.txt" "/./hello.txt" "/hello.txt%00.png"; do
  out=$(curl -s --path-as-is -w ' %{http_code}' "$URL$p" | tr -d '\0')
  check "traversal refused: $p" bash -c "[[ \"\$0\" != secret* && \"\$0\" == *' 404' ]]" "$out"
done
out=$(curl -s -w ' %{http_code}' "$URL/Image?Name=NoSuchImage")
check "unknown image name: 404 without a body (got '$out')" test "$out" = " 404"

for c in client acceptkey origin max65536 over65536 unmasked binary ping rogue; do
  node "$HERE/ws_front.mjs" "$c" "$WS" && pass "ws $c" || fail "ws $c"
done
stop_dv
check "rogue connection logged" grep -q "Rogue connection on port $WS rejected from 127.0.0.1" <(logs EventLog)

# ============ The site password, asked for with GET, then with POST ===========
setting SitePassword "open sesame"
WANT=200 start_dv
curl -s "$URL/" >"$TMP/form"
check "site-password form" grep -q '<input type="text" size="30" name="SitePassword" autofocus>' "$TMP/form"
check "form method get" grep -q '<form method="get">' "$TMP/form"
check "wrong site password: incorrect text" bash -c "[ \"\$(curl -s '$URL/?SitePassword=nope')\" = 'Site Password is incorrect' ]"
code=$(curl -s -o "$TMP/page" -w '%{http_code}' "$URL/?SitePassword=open%20sesame")
check "right site password gives the client page (got $code)" bash -c "[ $code = 200 ] && head -1 '$TMP/page' | grep -q '<!DOCTYPE html>'"
check "client page is not cached" bash -c "curl -s -i '$URL/?SitePassword=open%20sesame' | grep -qi '^Cache-Control: no-cache, no-store, must-revalidate'"
stop_dv
setting SitePasswordPOST Yes
WANT=200 start_dv
check "form method post" bash -c "curl -s '$URL/' | grep -q '<form method=\"post\">'"
check "posted wrong password" bash -c "[ \"\$(curl -s -d SitePassword=x '$URL/')\" = 'Site Password is incorrect' ]"
stop_dv
setting SitePassword ""
setting SitePasswordPOST No

# ============ Admission limits: 429, 4001 and 4002 ============================
# hold_http PORT SECONDS: one kept-alive connection that holds an HTTP slot;
# prints "held" once its first answer is in.
hold_http() {
  "$PYTHON" -c '
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n")
s.recv(4096)
print("held", flush=True)
time.sleep(float(sys.argv[2]))
' "$1" "$2"
}
# (A loaded machine may take seconds to start the holder.)
wait_held() { for _ in $(seq $((HANG * 20))); do grep -q held "$1" && return 0; sleep 0.05; done; }
# check_429 PORT: the next connection gets the raw 429 page, closed after about 1 s.
check_429() {
  local start ms
  start=$(date +%s%N)
  curl -s -i "http://127.0.0.1:$1/hello.txt" >"$TMP/r429" || true
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  check "429 status" grep -q "^HTTP/1.1 429 Too Many Requests" "$TMP/r429"
  check "429 page text" grep -qF "<html><body><h1>Exceeded Max HTTP Connections per IP</h1></body></html>" "$TMP/r429"
  check "429 closed after about 1 s ($ms ms)" test "$ms" -ge 900
}

setting MaxHTTPConnectionsIP 1
WANT=200 start_dv
hold_http "$HTTP" 600 >"$TMP/held" 2>&1 &  # killed once checked
HELD=$!
wait_held "$TMP/held"
check_429 "$HTTP"
kill $HELD 2>/dev/null; wait $HELD || true
stop_dv
setting MaxHTTPConnectionsIP 0

setting MaxWSConnections 1
WANT=200 start_dv
node "$HERE/ws_front.mjs" limit "$WS" x 4001 && pass "ws 4001" || fail "ws 4001"
stop_dv
setting MaxWSConnections 0
setting MaxWSConnectionsIP 1
WANT=200 start_dv
node "$HERE/ws_front.mjs" limit "$WS" x 4002 && pass "ws 4002" || fail "ws 4002"
stop_dv
setting MaxWSConnectionsIP 0

# ============ Two loopback addresses, SSL on with an encrypted key ============
reg LocalIP "127.0.0.1, 127.0.0.2"
reg SSL Yes; reg SSLRedirect Yes; reg SSLKey "$TMP/server.key"; reg SSLCert "$TMP/server.pem"
reg SSLRoot "$TMP/ca.pem"; reg SSLPassword Key-Pass-1
: >"$TMP/dv.out"
WANT=200 start_dv
ss_b=$(ss -ltnH)
for p in $HTTP $WS $HTTPS $WSS; do
  check "ss: port $p on 127.0.0.1 and 127.0.0.2" bash -c \
    "grep -q '127.0.0.1:$p ' <<<\"\$0\" && grep -q '127.0.0.2:$p ' <<<\"\$0\"" "$ss_b"
done
# The kernel keeps the first 15 bytes of a thread's name.
threads=$(dv_threads)
for n in "HTTP Listening " "HTTPS Listening" "WSS Listening #"; do
  check "two threads named $n*" test "$(grep -cxF "$n" <<<"$threads")" = 2
done
check "thread named WS Listening #1" grep -qxF "WS Listening #1" <<<"$threads"

for v in tls1_2 tls1_3; do
  out=$(echo | openssl s_client -connect 127.0.0.1:$HTTPS -"$v" -CAfile "$TMP/ca.pem" -verify_return_error 2>&1 || true)
  check "s_client -$v accepted and verified" bash -c "grep -q 'Verify return code: 0 (ok)' <<<\"\$0\" && grep -Eq 'New, TLSv1\\.[23]' <<<\"\$0\"" "$out"
done
for v in tls1 tls1_1; do
  out=$(echo | openssl s_client -connect 127.0.0.1:$HTTPS -"$v" -cipher 'DEFAULT:@SECLEVEL=0' 2>&1 || true)
  check "s_client -$v refused by the server (protocol version alert)" bash -c "! grep -q 'New, TLS' <<<\"\$0\" && grep -q 'alert protocol version' <<<\"\$0\"" "$out"
done
out=$(echo | openssl s_client -connect 127.0.0.2:$WSS -tls1_3 -CAfile "$TMP/ca.pem" 2>&1 || true)
check "WSS serves TLS on the second address" grep -q 'Verify return code: 0 (ok)' <<<"$out"

curl -s -i -H "Host: play.example.test:$HTTP" "http://127.0.0.1:$HTTP/Some%20Path?a=1&b=2" >"$TMP/r302"
check "302 to HTTPS by domain name" grep -q "^HTTP/1.1 302" "$TMP/r302"
check "Location with HTTPSPort, path and query" \
  grep -qF "Location: https://play.example.test:$HTTPS/Some%20Path?a=1&b=2" "$TMP/r302"
code=$(http_code "http://127.0.0.1:$HTTP/hello.txt")
check "no redirect for an IP address (got $code)" test "$code" = 200
code=$(http_code --cacert "$TMP/ca.pem" \
  --resolve "localhost.example.test:$HTTPS:127.0.0.1" -k "https://localhost.example.test:$HTTPS/hello.txt")
check "no redirect on the HTTPS port (got $code)" test "$code" = 200
code=$(http_code --cacert "$TMP/ca.pem" "https://localhost:$HTTPS/hello.txt")
check "HTTPS verified against the test CA (got $code)" test "$code" = 200
code=$(http_code -H "Host: bad_host.example.test" "http://127.0.0.1:$HTTP/")
check "redirect refuses a Host that is not host syntax (got $code)" test "$code" = 400
NODE_EXTRA_CA_CERTS= node "$HERE/ws_front.mjs" wss "$WSS" "$TMP/ca.pem" && pass "wss handshake" || fail "wss"
stop_dv
check "no start error with SSL on" bash -c "! grep -q 'Error starting game server' <<<\"\$0\"" "$(logs ErrorLog)"

# ============ Activation failures are logged; listeners before them stay ======
reg SSL No; reg LocalIP all
WANT=000 start_dv
for _ in $(seq $((HANG * 10))); do logs ErrorLog | grep -q '|Error starting game server: ' && break; sleep 0.1; done
check "LocalIP 'all' is an address list: activation fails with the error line" \
  grep -q '|Error starting game server: ' <(logs ErrorLog)
stop_dv
rm -f "$DATA"/Logs/ErrorLog*
reg LocalIP 127.0.0.1; reg SSL Yes; reg SSLPassword wrong
WANT=200 start_dv
code=$(http_code "http://127.0.0.1:$HTTP/hello.txt")
check "HTTP activated before the failure stays active (got $code)" test "$code" = 200
stop_dv
check "wrong key password: error line" grep -q '|Error starting game server: ' <(logs ErrorLog)

# ============ The per-minute admission report (front host) ====================
# The service runs this report on its own minute only; the host runs it on demand.
mkfifo "$TMP/host.in"
H_HTTP=$(free_port); H_WS=$(free_port)
"$HOST" HTTPPort=$H_HTTP WSPort=$H_WS LocalIP=127.0.0.1 SSL=No KeepAlive=Yes MaxHTTPConnectionsIP=1 \
  DataFolder="$DATA" Running=Yes <"$TMP/host.in" >"$TMP/host.out" 2>&1 &
PIDS+=($!)
exec {host_fd}>"$TMP/host.in"
for _ in $(seq $((HANG * 10))); do grep -q READY "$TMP/host.out" && break; sleep 0.1; done
host_cmd() {
  local before; before=$(wc -l <"$TMP/host.out")
  echo "$*" >&"$host_fd"
  for _ in $(seq $((HANG * 10))); do
    if tail -n +"$((before + 1))" "$TMP/host.out" | grep -qx '\.'; then break; fi
    sleep 0.1
  done
  tail -n +"$((before + 1))" "$TMP/host.out" | sed '/^\.$/,$d'
}
: >"$TMP/held"
hold_http "$H_HTTP" 30 >"$TMP/held" 2>&1 &
HELD=$!
wait_held "$TMP/held"
check_429 "$H_HTTP"
kill $HELD 2>/dev/null; wait $HELD || true
host_cmd report >/dev/null
check "rejection report line" grep -q 'Connect|HTTP port rejections: 1' <(host_cmd events)
echo quit >&"$host_fd"  # it answers nothing: nothing to wait for

echo "failures: $FAILS"
[ "$FAILS" -eq 0 ]
