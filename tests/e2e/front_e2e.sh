#!/usr/bin/env bash
# End-to-end checks of the network front with real peers: curl, openssl
# s_client, ss and the npm `ws` client, against the front's listeners on
# loopback ports. Usage: front_e2e.sh <host program>
# The host program starts the four listeners with the settings it is given;
# every process and file this script makes is removed at the end.
set -euo pipefail
HOST=$1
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

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# start_host NAME args...: runs the host with a FIFO on its input.
start_host() {
  local name=$1; shift
  mkfifo "$TMP/$name.in"
  "$HOST" "$@" <"$TMP/$name.in" >"$TMP/$name.out" 2>&1 &
  PIDS+=($!)
  eval "exec {fd_$name}>\"$TMP/$name.in\""
  for _ in $(seq 100); do grep -q READY "$TMP/$name.out" && return 0; sleep 0.1; done
  echo "host $name did not start"; cat "$TMP/$name.out"; exit 1
}
# host_cmd NAME command: sends a command and prints its output.
host_cmd() {
  local name=$1 fdvar="fd_$1"; shift
  local before; before=$(wc -l <"$TMP/$name.out")
  echo "$*" >&"${!fdvar}"
  for _ in $(seq 50); do
    if tail -n +"$((before + 1))" "$TMP/$name.out" | grep -qx '\.'; then break; fi
    sleep 0.1
  done
  tail -n +"$((before + 1))" "$TMP/$name.out" | sed '/^\.$/,$d'
}

# wait_counts NAME "http N ws M": waits (up to 5 s) until the counted connections are so.
wait_counts() {
  for _ in $(seq 50); do [ "$(host_cmd "$1" counts)" = "$2" ] && return 0; sleep 0.1; done
  echo "counts of $1 stayed $(host_cmd "$1" counts), wanted $2"
}

# --- Test CA, and a server key (encrypted) and certificate it signs ---------
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Dorvik Test CA" \
  -keyout "$TMP/ca.key" -out "$TMP/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -passout pass:Key-Pass-1 -subj "/CN=localhost" \
  -keyout "$TMP/server.key" -out "$TMP/server.csr" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2\n' >"$TMP/san.ext"
openssl x509 -req -in "$TMP/server.csr" -CA "$TMP/ca.pem" -CAkey "$TMP/ca.key" -CAcreateserial -days 2 \
  -extfile "$TMP/san.ext" -out "$TMP/server.pem" >/dev/null 2>&1
check "server key is encrypted" grep -q "ENCRYPTED" "$TMP/server.key"

# --- Data folder with WebRoot files, a secret outside it and a symlink out --
DATA=$TMP/data/
mkdir -p "$DATA/WebRoot/Sub"
echo "hello web root" >"$DATA/WebRoot/Hello.txt"
echo "nested" >"$DATA/WebRoot/Sub/Page.html"
echo "secret" >"$DATA/secret.txt"
ln -s ../secret.txt "$DATA/WebRoot/link.txt"
touch -d "2024-03-01 12:00:00 UTC" "$DATA/WebRoot/Hello.txt"

# ============ Host A: LocalIP All, SSL off ==================================
A_HTTP=$(free_port); A_WS=$(free_port); A_HTTPS=$(free_port); A_WSS=$(free_port)
start_host a HTTPPort=$A_HTTP WSPort=$A_WS HTTPSPort=$A_HTTPS WSSPort=$A_WSS LocalIP=All SSL=No KeepAlive=Yes \
  DataFolder="$DATA" Running=No
URL=http://127.0.0.1:$A_HTTP

ss_a=$(ss -ltnH)
check "ss: HTTP bound on every address" grep -Eq "(\*|\[::\]):$A_HTTP " <<<"$ss_a"
check "ss: WS bound on every address" grep -Eq "(\*|\[::\]):$A_WS " <<<"$ss_a"
check "ss: HTTPS closed while SSL is off" bash -c "! grep -q ':$A_HTTPS ' <<<\"\$0\"" "$ss_a"
check "ss: WSS closed while SSL is off" bash -c "! grep -q ':$A_WSS ' <<<\"\$0\"" "$ss_a"

code=$(curl -s -o /dev/null -w '%{http_code}' "$URL/")
check "503 for the player page while stopped (got $code)" test "$code" = 503
code=$(curl -s -o "$TMP/body" -w '%{http_code}' "$URL/admin/anything")
check "admin path works while stopped: 404 Invalid admin command (got $code)" \
  bash -c "[ $code = 404 ] && grep -qxF 'Invalid admin command: \\admin\\anything' '$TMP/body'"
node "$HERE/ws_front.mjs" stopped "$A_WS" && pass "ws: admin 101, player nothing while stopped" || fail "ws stopped"

host_cmd a run >/dev/null
curl -s -i "$URL/No%3Csuch%3E&Thing" >"$TMP/r404"
check "404 status" grep -q "^HTTP/1.1 404" "$TMP/r404"
check "404 escaped body" bash -c "[ \"\$(sed -n '\$p' '$TMP/r404')\" = 'Invalid command: \\no&lt;such&gt;&amp;thing' ]"

curl -s -i "$URL/hello.TXT" >"$TMP/r200"
check "WebRoot file served without regard to case" grep -q "^hello web root" "$TMP/r200"
lm=$(grep -i '^Last-Modified:' "$TMP/r200" | cut -d' ' -f2- | tr -d '\r')
check "Last-Modified is the file's date" test "$lm" = "Fri, 01 Mar 2024 12:00:00 GMT"
code=$(curl -s -o /dev/null -w '%{http_code}' -H "If-Modified-Since: $lm" "$URL/hello.txt")
check "304 with If-Modified-Since (got $code)" test "$code" = 304
code=$(curl -s -o /dev/null -w '%{http_code}' -H "If-Modified-Since: Fri, 01 Mar 2024 12:00:01 GMT" "$URL/hello.txt")
check "a second later gives the whole file (got $code)" test "$code" = 200
check "nested WebRoot file" bash -c "curl -s '$URL/sub/page.html' | grep -qx nested"
for p in "/../secret.txt" "/%2e%2e/secret.txt" "/sub/%2E%2E/%2e%2e/secret.txt" "/sub%5C..%5C..%5Csecret.txt" \
         "/sub\\..\\..\\secret.txt" "/link.txt" "/./hello.txt" "/hello.txt%00.png"; do
  out=$(curl -s --path-as-is -w ' %{http_code}' "$URL$p" | tr -d '\0')
  check "traversal refused: $p" bash -c "[[ \"\$0\" != secret* && \"\$0\" == *' 404' ]]" "$out"
done

# Site password form and its texts.
host_cmd a "set SitePassword=open sesame" >/dev/null
curl -s "$URL/" >"$TMP/form"
check "site-password form" grep -q '<input type="text" size="30" name="SitePassword" autofocus>' "$TMP/form"
check "form method get" grep -q '<form method="get">' "$TMP/form"
check "wrong site password: incorrect text" bash -c "[ \"\$(curl -s '$URL/?SitePassword=nope')\" = 'Site Password is incorrect' ]"
code=$(curl -s -o "$TMP/page" -w '%{http_code}' "$URL/?SitePassword=open%20sesame")
check "right site password gives the client page (got $code)" bash -c "[ $code = 200 ] && head -1 '$TMP/page' | grep -q '<!DOCTYPE html>'"
check "client page is not cached" bash -c "curl -s -i '$URL/?SitePassword=open%20sesame' | grep -qi '^Cache-Control: no-cache, no-store, must-revalidate'"
out=$(curl -s -w ' %{http_code}' "$URL/Image?Name=NoSuchImage")
check "unknown image name: 404 without a body (got '$out')" test "$out" = " 404"
host_cmd a "set SitePasswordPOST=Yes" >/dev/null
check "form method post" bash -c "curl -s '$URL/' | grep -q '<form method=\"post\">'"
check "posted wrong password" bash -c "[ \"\$(curl -s -d SitePassword=x '$URL/')\" = 'Site Password is incorrect' ]"
host_cmd a "set SitePassword=" >/dev/null

# 429 under the per-address limit: one kept-alive connection holds the only slot.
host_cmd a "set MaxHTTPConnectionsIP=1" >/dev/null
wait_counts a "http 0 ws 0"
python3 -c '
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n")
s.recv(4096)
time.sleep(4)
' "$A_HTTP" >"$TMP/held" 2>&1 &
HELD=$!
wait_counts a "http 1 ws 0"
start=$(date +%s%N)
curl -s -i "$URL/hello.txt" >"$TMP/r429" || true
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "429 status" grep -q "^HTTP/1.1 429 Too Many Requests" "$TMP/r429"
check "429 page text" grep -qF "<html><body><h1>Exceeded Max HTTP Connections per IP</h1></body></html>" "$TMP/r429"
check "429 closed after about 1 s ($ms ms)" test "$ms" -ge 900
wait $HELD || true
host_cmd a "set MaxHTTPConnectionsIP=0" >/dev/null
host_cmd a report >/dev/null
check "rejection report line" bash -c "host_cmd() { :; }; grep -q 'Connect|HTTP port rejections: 1' <(echo \"\$0\")" "$(host_cmd a events)"

# WebSocket on the plain port.
for c in client acceptkey origin max65536 over65536 unmasked binary ping rogue; do
  node "$HERE/ws_front.mjs" "$c" "$A_WS" && pass "ws $c" || fail "ws $c"
done
check "rogue connection logged" bash -c "grep -q 'Connect|Rogue connection on port $A_WS rejected from 127.0.0.1' <<<\"\$0\"" "$(host_cmd a events)"
wait_counts a "http 0 ws 0"
host_cmd a "set MaxWSConnections=1" >/dev/null
node "$HERE/ws_front.mjs" limit "$A_WS" x 4001 && pass "ws 4001" || fail "ws 4001"
host_cmd a "set MaxWSConnections=0" >/dev/null
wait_counts a "http 0 ws 0"
host_cmd a "set MaxWSConnectionsIP=1" >/dev/null
node "$HERE/ws_front.mjs" limit "$A_WS" x 4002 && pass "ws 4002" || fail "ws 4002"
host_cmd a "set MaxWSConnectionsIP=0" >/dev/null
host_cmd a quit >/dev/null || true

# ============ Host B: two loopback addresses, SSL on ========================
B_HTTP=$(free_port); B_WS=$(free_port); B_HTTPS=$(free_port); B_WSS=$(free_port)
start_host b HTTPPort=$B_HTTP WSPort=$B_WS HTTPSPort=$B_HTTPS WSSPort=$B_WSS "LocalIP=127.0.0.1, 127.0.0.2" \
  SSL=Yes SSLRedirect=Yes SSLKey="$TMP/server.key" SSLCert="$TMP/server.pem" SSLRoot="$TMP/ca.pem" \
  SSLPassword=Key-Pass-1 DataFolder="$DATA" Running=Yes
ss_b=$(ss -ltnH)
for p in $B_HTTP $B_WS $B_HTTPS $B_WSS; do
  check "ss: port $p on 127.0.0.1 and 127.0.0.2" bash -c \
    "grep -q '127.0.0.1:$p ' <<<\"\$0\" && grep -q '127.0.0.2:$p ' <<<\"\$0\"" "$ss_b"
done
threads=$(host_cmd b threads)
for n in "HTTP Listening #1" "HTTP Listening #2" "HTTPS Listening #2" "WS Listening #1" "WSS Listening #2"; do
  check "thread named $n" grep -qxF "$n" <<<"$threads"
done
check "no start error" bash -c "[ -z \"\$0\" ]" "$(host_cmd b errors)"

for v in tls1_2 tls1_3; do
  out=$(echo | openssl s_client -connect 127.0.0.1:$B_HTTPS -"$v" -CAfile "$TMP/ca.pem" -verify_return_error 2>&1 || true)
  check "s_client -$v accepted and verified" bash -c "grep -q 'Verify return code: 0 (ok)' <<<\"\$0\" && grep -Eq 'New, TLSv1\\.[23]' <<<\"\$0\"" "$out"
done
for v in tls1 tls1_1; do
  out=$(echo | openssl s_client -connect 127.0.0.1:$B_HTTPS -"$v" -cipher 'DEFAULT:@SECLEVEL=0' 2>&1 || true)
  check "s_client -$v refused by the server (protocol version alert)" bash -c "! grep -q 'New, TLS' <<<\"\$0\" && grep -q 'alert protocol version' <<<\"\$0\"" "$out"
done
out=$(echo | openssl s_client -connect 127.0.0.2:$B_WSS -tls1_3 -CAfile "$TMP/ca.pem" 2>&1 || true)
check "WSS serves TLS on the second address" grep -q 'Verify return code: 0 (ok)' <<<"$out"

curl -s -i -H "Host: play.example.test:$B_HTTP" "http://127.0.0.1:$B_HTTP/Some%20Path?a=1&b=2" >"$TMP/r302"
check "302 to HTTPS by domain name" grep -q "^HTTP/1.1 302" "$TMP/r302"
check "Location with HTTPSPort, path and query" \
  grep -qF "Location: https://play.example.test:$B_HTTPS/Some%20Path?a=1&b=2" "$TMP/r302"
code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$B_HTTP/hello.txt")
check "no redirect for an IP address (got $code)" test "$code" = 200
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$TMP/ca.pem" \
  --resolve "localhost.example.test:$B_HTTPS:127.0.0.1" -k "https://localhost.example.test:$B_HTTPS/hello.txt")
check "no redirect on the HTTPS port (got $code)" test "$code" = 200
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$TMP/ca.pem" "https://localhost:$B_HTTPS/hello.txt")
check "HTTPS verified against the test CA (got $code)" test "$code" = 200
code=$(curl -s -o /dev/null -w '%{http_code}' -H "Host: bad_host.example.test" "http://127.0.0.1:$B_HTTP/")
check "redirect refuses a Host that is not host syntax (got $code)" test "$code" = 400
NODE_EXTRA_CA_CERTS= node "$HERE/ws_front.mjs" wss "$B_WSS" "$TMP/ca.pem" && pass "wss handshake" || fail "wss"
host_cmd b quit >/dev/null || true

# ============ Host C: a bad TLS password is logged, plain listeners stay ====
C_HTTP=$(free_port); C_WS=$(free_port); C_HTTPS=$(free_port); C_WSS=$(free_port)
start_host c HTTPPort=$C_HTTP WSPort=$C_WS HTTPSPort=$C_HTTPS WSSPort=$C_WSS LocalIP=all SSL=No Running=Yes DataFolder="$DATA"
check "LocalIP 'all' is an address list: activation fails with the error line" \
  bash -c "grep -q '|Error starting game server: ' <<<\"\$0\"" "$(host_cmd c errors)"
host_cmd c quit >/dev/null || true
D_HTTP=$(free_port); D_WS=$(free_port); D_HTTPS=$(free_port); D_WSS=$(free_port)
start_host d HTTPPort=$D_HTTP WSPort=$D_WS HTTPSPort=$D_HTTPS WSSPort=$D_WSS LocalIP=127.0.0.1 SSL=Yes \
  SSLKey="$TMP/server.key" SSLCert="$TMP/server.pem" SSLPassword=wrong Running=Yes DataFolder="$DATA"
check "wrong key password: error line" bash -c "grep -q '|Error starting game server: ' <<<\"\$0\"" "$(host_cmd d errors)"
code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$D_HTTP/hello.txt")
check "HTTP activated before the failure stays active (got $code)" test "$code" = 200
host_cmd d quit >/dev/null || true

echo "failures: $FAILS"
[ "$FAILS" -eq 0 ]
