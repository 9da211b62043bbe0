#!/usr/bin/env bash
# How long a start takes to put its first window on screen: a plain Qt Widgets window
# against Talvo, each started on a fresh X server (Xvfb, openbox as the window manager) with
# a fresh home, a session bus of its own that starts none of the machine's services, and no
# runner. Each run counts from the start of the process to its first top-level window mapped
# and viewable (xwininfo); the best of the runs is reported. Not run by CTest: run it by hand
# after a build.
#
#     bench/firstframe.sh [build folder]        # best of 3; TALVO_FIRSTFRAME_RUNS=5 for more
#
# It needs xvfb (xvfb-run), x11-utils (xwininfo) and openbox, which building and testing
# Talvo do not: apt-get install xvfb xauth x11-utils openbox.
set -euo pipefail
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"

# Milliseconds since the epoch.
now() { echo $(($(date +%s%N) / 1000000)); }

# Whether a top-level window called $1 is mapped with all its ancestors.
viewable() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk -v name="\"$1\":" '$2 == name { print $1 }'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            return 0
        fi
    done
    return 1
}

case "${1:-}" in
--time)
    # On the session bus of this run: starts the program and prints how long its window took.
    shift
    name="$1"
    shift
    start=$(now)
    "$@" >"$HOME/program.log" 2>&1 &
    program=$!
    deadline=$((start + 120000))
    while ! viewable "$name"; do
        if ! kill -0 "$program" 2>/dev/null; then
            echo "firstframe: $1 ended before its window showed:" >&2
            tail -5 "$HOME/program.log" >&2
            exit 1
        fi
        if (($(now) > deadline)); then
            echo "firstframe: no window \"$name\" within 120 s" >&2
            kill "$program"
            exit 1
        fi
    done
    echo $(($(now) - start))
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    exit 0
    ;;
--desktop)
    # On a fresh X server: the window manager, a fresh home, then one timed start.
    shift
    home="$(mktemp -d "${TMPDIR:-/tmp}/talvo-firstframe-XXXXXX")"
    wm=""
    cleanup() {
        if [[ -n "$wm" ]]; then kill "$wm" 2>/dev/null || true; fi
        rm -rf "$home"
    }
    trap cleanup EXIT
    openbox --startup "touch $home/wm-ready" >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 250); do
        [[ -e "$home/wm-ready" ]] && break
        sleep 0.02
    done
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/state" "$home/talvo"
    mkdir -m 700 "$home/runtime"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime" TALVO_HOME="$home/talvo" \
        "$(dirname "$self")/../tests/support/private-session-bus" "$self" --time "$@"
    exit 0
    ;;
esac

top="$(cd "$(dirname "$self")/.." && pwd)"
build="${1:-${TALVO_BUILD_DIR:-$top/build}}"
runs="${TALVO_FIRSTFRAME_RUNS:-3}"
for tool in xvfb-run xwininfo openbox dbus-run-session; do
    if ! command -v "$tool" >/dev/null; then
        echo "firstframe: $tool is missing: apt-get install xvfb xauth x11-utils openbox" >&2
        exit 1
    fi
done
for program in "$build/talvo" "$build/bench/talvo_bench_plainwindow"; do
    if [[ ! -x "$program" ]]; then
        echo "firstframe: $program is missing: cmake --build $build" >&2
        exit 1
    fi
done

# Prints the runs of one program and its best, and sets `best`.
measure() {
    local label="$1" name="$2"
    shift 2
    local times=() time
    for _ in $(seq "$runs"); do
        time=$(xvfb-run -a -s "-screen 0 1920x1080x24" "$self" --desktop "$name" "$@")
        times+=("$time")
    done
    best=$(printf '%s\n' "${times[@]}" | sort -n | head -1)
    printf '%-22s best %5d ms   (runs: %s ms)\n' "$label" "$best" "${times[*]}"
}

measure "plain Qt window" "Plain" "$build/bench/talvo_bench_plainwindow"
plain=$best
measure "Talvo's first window" "Talvo" "$build/talvo"
talvo=$best
awk -v t="$talvo" -v p="$plain" 'BEGIN { printf "Talvo / plain          %.2f (the aim: at most 2)\n", t / p }'
