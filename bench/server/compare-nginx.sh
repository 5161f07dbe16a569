#!/usr/bin/env bash
# Three loads over keep-alive TLS: vorrata-serve (release, one io thread) beside Debian's nginx
# (one worker) serving the same bytes as static files, both on 127.0.0.1 with P-256 ECDSA
# certificates and TLS 1.2-1.3, loaded in turn by wrk pinned to another core:
#   GET /ping (16 connections, requests per second);
#   GET /music/<id>, a 5 MiB MP3 served as stored (4 connections, MiB per second);
#   GET /lyrics/<id> with a device key (16 connections, requests per second).
#
#   bench/server/compare-nginx.sh [SECONDS] [ROUNDS]      (default 20 seconds, 3 rounds)
#
# Each load runs ROUNDS times, the two sides taking turns, and the medians are reported.
# VORRATA_SERVE names another vorrata-serve binary (an earlier build, to compare with).
#
# The servers run on core SERVER_CPU (default 0) and wrk on LOAD_CPU (default 1); on a shared
# machine pick two quiet cores, e.g. SERVER_CPU=6 LOAD_CPU=7.
#
# Needs wrk (scripts/setup) and nginx, which is not in scripts/setup: installing it normally
# starts a web server on port 80. Install it without starting anything (as root):
#   printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d; chmod 755 /usr/sbin/policy-rc.d
#   apt-get install -y nginx-light        (or nginx-core, or nginx)
#   rm /usr/sbin/policy-rc.d              (unless the machine had one before)
#   ss -ltnp | grep ':80 '                (nothing may listen there; stop it if something does)
# The script runs an nginx of its own, on a free port with a private configuration.
#
# Prints req/s (MiB/s for the file), p50 and p99 latency, the ratios against their goals, and
# each side's protocol and cipher.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-20}"
rounds="${2:-3}"
server_cpu="${SERVER_CPU:-0}"
load_cpu="${LOAD_CPU:-1}"
for tool in wrk nginx openssl curl sqlite3 taskset ffmpeg sha256sum; do
    command -v "$tool" >/dev/null || { echo "compare-nginx: $tool is missing" >&2; exit 1; }
done

serve="${VORRATA_SERVE:-$root/build/release/tools/server/vorrata-serve}"
if [ ! -x "$serve" ] && [ -z "${VORRATA_SERVE:-}" ]; then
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

# A 50-song library with one 5 MiB MP3, stored lyrics and one device key: the writer makes the
# schema, then the rows go in directly.
mkdir -p "$work/home"
"$serve" --home "$work/home" --port 0 --key-store memory >"$work/first.log" 2>&1 &
first=$!
for _ in $(seq 50); do grep -q '^port:' "$work/first.log" && break; sleep 0.1; done
kill "$first"; wait "$first" 2>/dev/null || true
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=328" -ac 2 -c:a libmp3lame -b:a 128k \
    "$work/big.mp3"
key="$(head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=')"
key_hash="$(printf '%s' "$key" | sha256sum | cut -d' ' -f1)"
{
    echo "BEGIN;"
    for i in $(seq 1 50); do
        echo "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, durationMs, filePath)
              VALUES ('song$i', 'Song $i', 'Artist', 'Album', 'album', 'artist', 200000, '/music/$i.flac');"
    done
    echo "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, durationMs, filePath, mimeType)
          VALUES ('big', 'Big', 'Artist', 'Album', 'album', 'artist', 328000, '$work/big.mp3', 'audio/mpeg');"
    # The lyrics table comes with the first lyrics write; this one is the writer's.
    echo "CREATE TABLE IF NOT EXISTS song_lyrics (songId TEXT PRIMARY KEY, status TEXT NOT NULL,
          synced TEXT, plain TEXT, source TEXT NOT NULL, lrclibId INTEGER,
          checkedAt INTEGER NOT NULL, version TEXT NOT NULL);"
    echo "INSERT INTO song_lyrics (songId, status, synced, plain, source, checkedAt, version)
          VALUES ('song1', 'found', '[00:01.00]First line', 'First line', 'lrclib', 1, '1');"
    echo "INSERT INTO devices (id, name, convertLossless, registeredAt) VALUES ('bench', 'Bench', 0, 1);"
    echo "INSERT INTO device_keys (device_id, key_hash, permissions, created_at)
          VALUES ('bench', '$key_hash', 'choose,edits,sync', 1);"
    echo "COMMIT;"
} | sqlite3 "$work/home/.vorrata/vorrata.db"

vport="$(free_port)"
taskset -c "$server_cpu" "$serve" --home "$work/home" --port "$vport" --threads 1 --key-store memory \
    >"$work/serve.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^port:' "$work/serve.log" && break; sleep 0.1; done

mkdir -p "$work/www/music" "$work/www/lyrics"
curl -sk "https://127.0.0.1:$vport/ping" >"$work/www/ping"
auth="Authorization: Bearer $key"
curl -skf -H "$auth" "https://127.0.0.1:$vport/music/big" >"$work/www/music/big"
curl -skf -H "$auth" "https://127.0.0.1:$vport/lyrics/song1" >"$work/www/lyrics/song1"
cmp -s "$work/big.mp3" "$work/www/music/big" ||
    { echo "compare-nginx: vorrata-serve does not serve the stored MP3" >&2; exit 1; }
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
        location /music/ { root $work/www; default_type audio/mpeg; }
        location /lyrics/ { root $work/www; default_type application/json; }
    }
}
CONF
taskset -c "$server_cpu" nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)
# A loaded machine may take a while to bring nginx up.
for _ in $(seq 100); do curl -sk -o /dev/null "https://127.0.0.1:$nport/ping" && break; sleep 0.1; done
for path in ping music/big lyrics/song1; do
    cmp -s "$work/www/$path" <(curl -sk "https://127.0.0.1:$nport/$path") ||
        { echo "compare-nginx: nginx does not serve the same bytes for /$path" >&2; exit 1; }
done

# load PORT PATH CONNECTIONS [HEADER]
load() {
    local header=()
    [ -n "${4:-}" ] && header=(-H "$4")
    taskset -c "$load_cpu" wrk -t1 -c"$3" -d"${seconds}s" --latency "${header[@]}" "https://127.0.0.1:$1/$2"
}
field() { awk -v key="$2" '$1 == key { print $2 }' <<<"$1"; }
rps() { awk '/Requests\/sec/ { print $2 }' <<<"$1"; }
# wrk prints Transfer/sec with a unit (KB, MB, GB: powers of 1024).
mibps() { awk '/Transfer\/sec/ { v = $2; u = substr(v, length(v) - 1); v += 0;
          if (u == "GB") v *= 1024; else if (u == "KB") v /= 1024; else if (u !~ /MB/) v /= 1048576;
          printf "%.1f", v }' <<<"$1"; }
tls() { openssl s_client -connect "127.0.0.1:$1" -brief </dev/null 2>&1 |
        awk -F': ' '/Protocol version/ { p = $2 } /Ciphersuite/ { c = $2 } END { print p " " c }'; }

printf '%-22s %12s %10s %10s\n' "side and load" rate p50 p99
# wrk prints latencies with a unit (us, ms, s); in microseconds.
micros() { awk '{ v = $1; u = v; sub(/^[0-9.]+/, "", u); v += 0;
          if (u == "ms") v *= 1000; else if (u == "s") v *= 1000000; printf "%.0f", v }' <<<"$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
compare() { # NAME PATH CONNECTIONS HEADER UNIT GOAL
    local v n side out rate
    : >"$work/rates"
    for round in $(seq "$rounds"); do
        for side in vorrata nginx; do
            port="$vport"; [ "$side" = nginx ] && port="$nport"
            out="$(load "$port" "$2" "$3" "$4")"
            if [ "$5" = MiB/s ]; then rate="$(mibps "$out")"; else rate="$(rps "$out")"; fi
            echo "$side $rate $(micros "$(field "$out" 50%)") $(micros "$(field "$out" 99%)")" >>"$work/rates"
        done
    done
    for side in vorrata nginx; do
        printf '%-22s %12s %8sus %8sus\n' "$side $1" \
            "$(awk -v s="$side" '$1 == s { print $2 }' "$work/rates" | median) $5" \
            "$(awk -v s="$side" '$1 == s { print $3 }' "$work/rates" | median)" \
            "$(awk -v s="$side" '$1 == s { print $4 }' "$work/rates" | median)"
    done
    v="$(awk '$1 == "vorrata" { print $2 }' "$work/rates" | median)"
    n="$(awk '$1 == "nginx" { print $2 }' "$work/rates" | median)"
    awk -v v="$v" -v n="$n" -v g="$6" -v name="$1" -v r="$rounds" \
        'BEGIN { printf "ratio %s vorrata/nginx: %.2f (goal >= %s; medians of %d rounds)\n", name, v / n, g, r }'
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
compare ping ping 16 "" req/s 1.0
compare music music/big 4 "$auth" MiB/s 1.0
compare lyrics lyrics/song1 16 "$auth" req/s 0.9
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vorrata TLS: $(tls "$vport")"
echo "nginx TLS:   $(tls "$nport")"
