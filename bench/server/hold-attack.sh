#!/usr/bin/env bash
# Neighbours holding the LAN server's connections open, beside a paired phone: the phone's
# manifest times (median and slowest, each fetch on a new connection) with no attack, while
# nine addresses hold 64 TLS connections each (reopened when closed), and while they hold 64
# bare TCP connections each; then the server's resident memory while 8 (and 16) edits uploads
# of 16 MiB, made to cost many times their size as a tree, arrive at once, and 5 s after.
#
#   bench/server/hold-attack.sh [SECONDS]        (default 20 seconds a phase; ~2 minutes in all)
#
# Runs release vorrata-serve (VORRATA_SERVE names another) in a private network namespace on
# TEST-NET addresses where the machine allows one (root), otherwise over loopback addresses.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-20}"
serve="${VORRATA_SERVE:-$root/build/release/tools/server/vorrata-serve}"
if [ ! -x "$serve" ] && [ -z "${VORRATA_SERVE:-}" ]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target vorrata-serve)
fi

bound=$((seconds * 3 + 240))
if unshare -n true 2>/dev/null; then
    echo "hold-attack: in a network namespace: server 192.0.2.1, attackers 192.0.2.11-19, phone 192.0.2.50"
    exec timeout "$bound" "$root/tests/server/hold-e2e" "$serve" --measure "$seconds" --memory
fi
echo "hold-attack: no network namespace here; over loopback: attackers 127.0.1.1-9, phone 127.0.2.1"
exec timeout "$bound" python3 "$root/tests/server/hold_attack.py" "$serve" --server 127.0.0.1 \
    --attackers "$(seq -s, -f '127.0.1.%g' 1 9)" --phone 127.0.2.1 --measure "$seconds" --memory
