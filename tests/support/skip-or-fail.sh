# Sourced by the tests' wrapper scripts. skip_or_fail WHO WHY: a test that cannot run here is
# skipped (exit 77, CTest's skip), saying why; under VORRATA_REQUIRE_SERVICES=1 (scripts/test
# and CI) it fails instead, naming what is missing, so that no run passes by skipping.
skip_or_fail() {
    if [ "${VORRATA_REQUIRE_SERVICES:-}" = 1 ]; then
        echo "$1: cannot run: $2" >&2
        exit 1
    fi
    echo "$1: skipped: $2"
    exit 77
}

# require_tools WHO TOOL...: skip_or_fail unless every TOOL is on PATH.
require_tools() {
    local who=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            skip_or_fail "$who" "$tool is missing (scripts/setup installs it)"
        fi
    done
}
