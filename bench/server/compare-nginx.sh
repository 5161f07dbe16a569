#!/usr/bin/env bash
# GET /ping over keep-alive TLS: vorrata-serve (release, one io thread) beside Debian's nginx
# (one worker) serving the same bytes as a static file, both on 127.0.0.1 with P-256 ECDSA
# certificates and TLS 1.2-1.3, loaded in turn by wrk pinned to another core.
#
#   bench/server/compare-nginx.sh [SECONDS]      (default 20)
#
# Needs wrk (scripts/setup) and nginx (apt-get install nginx; not in scripts/setup, because
# installing it starts a web server on port 80 on most machines). Prints req/s, p50 and p99
# latency, the ratio, and each side's protocol and cipher.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-20}"
for tool in wrk nginx openssl curl sqlite3 taskset; do
    command -v "$tool" >/dev/null || { echo "compare-nginx: $tool is missing" >&2; exit 1; }
done

serve="$root/build/release/tools/server/vorrata-serve"
if [ ! -x "$serve" ]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target vorrata-serve)
fi

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# A 50-song library: the writer makes the schema, then the rows go in directly.
mkdir -p "$work/home"
"$serve" --home "$work/home" --port 0 --key-store memory >"$work/first.log" 2>&1 &
first=$!
for _ in $(seq 50); do grep -q '^port:' "$work/first.log" && break; sleep 0.1; done
kill "$first"; wait "$first" 2>/dev/null || true
{
    echo "BEGIN;"
    for i in $(seq 1 50); do
        echo "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, durationMs, filePath)
              VALUES ('song$i', 'Song $i', 'Artist', 'Album', 'album', 'artist', 200000, '/music/$i.flac');"
    done
    echo "COMMIT;"
} | sqlite3 "$work/home/.vorrata/vorrata.db"

vport="$(free_port)"
taskset -c 0 "$serve" --home "$work/home" --port "$vport" --threads 1 --key-store memory \
    >"$work/serve.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^port:' "$work/serve.log" && break; sleep 0.1; done

mkdir -p "$work/www"
curl -sk "https://127.0.0.1:$vport/ping" >"$work/www/ping"
chmod -R a+rX "$work/www"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=bench -days 2 \
    -keyout "$work/nginx.key" -out "$work/nginx.crt" 2>/dev/null
nport="$(free_port)"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    keepalive_requests 100000000;
    server {
        listen 127.0.0.1:$nport ssl;
        ssl_protocols TLSv1.2 TLSv1.3;
        ssl_certificate $work/nginx.crt;
        ssl_certificate_key $work/nginx.key;
        location = /ping { root $work/www; default_type application/json; }
    }
}
CONF
taskset -c 0 nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)
sleep 0.5
cmp -s "$work/www/ping" <(curl -sk "https://127.0.0.1:$nport/ping") ||
    { echo "compare-nginx: nginx does not serve the same bytes" >&2; exit 1; }

load() { taskset -c 1 wrk -t1 -c16 -d"${seconds}s" --latency "https://127.0.0.1:$1/ping"; }
field() { awk -v key="$2" '$1 == key { print $2 }' <<<"$1"; }
tls() { openssl s_client -connect "127.0.0.1:$1" -brief </dev/null 2>&1 |
        awk -F': ' '/Protocol version/ { p = $2 } /Ciphersuite/ { c = $2 } END { print p " " c }'; }

vorrata="$(load "$vport")"
nginx="$(load "$nport")"
vrps="$(awk '/Requests\/sec/ { print $2 }' <<<"$vorrata")"
nrps="$(awk '/Requests\/sec/ { print $2 }' <<<"$nginx")"

printf '%-8s %12s %10s %10s  %s\n' side req/s p50 p99 "protocol cipher"
printf '%-8s %12s %10s %10s  %s\n' vorrata "$vrps" "$(field "$vorrata" 50%)" "$(field "$vorrata" 99%)" "$(tls "$vport")"
printf '%-8s %12s %10s %10s  %s\n' nginx "$nrps" "$(field "$nginx" 50%)" "$(field "$nginx" 99%)" "$(tls "$nport")"
awk -v v="$vrps" -v n="$nrps" 'BEGIN { printf "ratio vorrata/nginx: %.2f (goal >= 0.50)\n", v / n }'
