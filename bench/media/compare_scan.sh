#!/usr/bin/env bash
# Times the library refresh of two builds in one run, turn about, on the same libraries: the
# first scan into an empty library and the re-scan with nothing changed, each a fresh process
# of the release `vorrata-scan`, pinned to the same cores, with the files in the page cache.
# Prints wall time, CPU time (user + system) and peak resident memory of every run, then the
# median of each figure per build.
#
# Usage: bench/media/compare_scan.sh [options] BEFORE_BUILD AFTER_BUILD
#   --real FOLDER     a library made with make_real_library.py FOLDER 2000 (its music/ is scanned)
#   --large FOLDER    a library made with make_library.py --small FOLDER 100000
#   --rounds N        rounds on the real-length library (default 7)
#   --large-rounds N  rounds on the large library (default 2)
#   --cores LIST      taskset's core list (default 4-9)
# BUILD is a release build folder (cmake --preset release && cmake --build --preset release
# --target vorrata-scan), e.g. build/release of this checkout and of a worktree at an older
# commit. At least one library must be given.
set -euo pipefail

real=""
large=""
rounds=7
largeRounds=2
cores="4-9"
while [ $# -gt 0 ]; do
    case "$1" in
        --real) real="$2"; shift 2 ;;
        --large) large="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --large-rounds) largeRounds="$2"; shift 2 ;;
        --cores) cores="$2"; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || { echo "usage: $0 [options] BEFORE_BUILD AFTER_BUILD (see --help)" >&2; exit 2; }
[ -n "$real$large" ] || { echo "give --real FOLDER and/or --large FOLDER" >&2; exit 2; }
declare -A tool=([before]="$1/tools/media/vorrata-scan" [after]="$2/tools/media/vorrata-scan")
for build in before after; do
    [ -x "${tool[$build]}" ] || { echo "no vorrata-scan in ${tool[$build]%/tools/*}" >&2; exit 1; }
done
for library in "$real" "$large"; do
    if [ -n "$library" ] && [ ! -d "$library/music" ]; then
        echo "no music/ in $library" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
results="$work/results"
: >"$results"

# One process of `build`'s tool on `library` with the library home `home`; appends
# "LIBRARY KIND BUILD WALL CPU PEAK_MB" to the results and prints it.
run() {
    local library="$1" kind="$2" build="$3" home="$4"
    local times="$work/time"
    HOME="$home" taskset -c "$cores" /usr/bin/time -o "$times" -f '%e %U %S %M' \
        "${tool[$build]}" "$library/music" >"$work/out" 2>&1 ||
        { cat "$work/out" >&2; exit 1; }
    local songs
    songs="$(sed -n 's/^songs: //p' "$work/out")"
    read -r wall user system peak <"$times"
    local line
    line="$(awk -v n="$(basename "$library")" -v k="$kind" -v b="$build" -v w="$wall" \
        -v u="$user" -v s="$system" -v p="$peak" -v songs="$songs" \
        'BEGIN { printf "%-12s %-8s %-7s %7.3f %7.3f %7.1f %7s\n", n, k, b, w, u + s, p / 1024, songs }')"
    echo "$line" | tee -a "$results"
}

# `rounds` rounds on `library`, each both builds in turn (which goes first alternates): a first
# scan into an empty home, then the unchanged re-scan in the same home.
compare() {
    local library="$1" count="$2"
    # Warm the page cache, and each build's code, with one untimed scan apiece.
    find "$library/music" -type f -exec cat {} + >/dev/null
    for build in before after; do
        rm -rf "$work/home" && mkdir "$work/home"
        HOME="$work/home" taskset -c "$cores" "${tool[$build]}" "$library/music" >/dev/null 2>&1
    done
    local order
    for ((round = 1; round <= count; ++round)); do
        if ((round % 2)); then order="before after"; else order="after before"; fi
        for build in $order; do
            rm -rf "$work/home" && mkdir "$work/home"
            run "$library" first "$build" "$work/home"
            run "$library" rescan "$build" "$work/home"
        done
    done
}

printf '%-12s %-8s %-7s %7s %7s %7s %7s\n' library scan build "wall s" "cpu s" "peak MB" songs
[ -n "$real" ] && compare "$real" "$rounds"
[ -n "$large" ] && compare "$large" "$largeRounds"

echo
echo "medians on cores $cores:"
printf '%-12s %-8s %-7s %7s %7s %7s\n' library scan build "wall s" "cpu s" "peak MB"
sort -k1,1 -k2,2 -k3,3r "$results" | awk '
    function median(list, n,   sorted, i, j, t) {
        for (i = 1; i <= n; ++i) sorted[i] = list[i]
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; --j) {
            t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
        return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    }
    function flush() {
        if (n > 0) printf "%-12s %-8s %-7s %7.3f %7.3f %7.1f\n", key1, key2, key3,
            median(w, n), median(c, n), median(p, n)
        n = 0
    }
    { key = $1 " " $2 " " $3
      if (key != last) { flush(); last = key; key1 = $1; key2 = $2; key3 = $3 }
      ++n; w[n] = $4; c[n] = $5; p[n] = $6 }
    END { flush() }'
