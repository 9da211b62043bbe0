#!/usr/bin/env bash
# What Talvo costs while nothing happens: the processor time and memory of the program and
# its web helpers, with the main window shown on the runner's jobs (agents working, so Home's
# character shows its working dots, one task preparing its checkout), then on every page a user
# leaves open meanwhile (Home with the sidebar, Tasks, the preparing task's page and its full
# session, the working task's full session with its to-do list under way, a conversation's page
# previews, a conversation whose agent thinks), then minimised, then closed; then, in a second
# start against a runner where nothing works, with the window
# shown and the character still. On the way it times the start: the main window mapped, the first request the runner sees and its
# first jobs answer (the jobs show once that answer is drawn). Runs on a fresh X server (Xvfb,
# openbox) with a fresh home, a private session bus and keyring, and the stand-in runner
# (scripts/standin-runner.py) in a network namespace of its own, so that runs beside each
# other never share its port. Not run by CTest: run it by hand after a build, as root (for the
# namespace).
#
#     bench/idle.sh [build folder]      # TALVO_IDLE_SECONDS=20 sets each sampling span
#     TALVO_DAY_MINUTES=60 bench/idle.sh  # a compressed day instead of the tour (see day below)
#
# Targets: shown at most 3 % of one processor (on every page), minimised or closed at most 0.5 %
# with no animation waking the main thread, memory after the start at most 300 MB, the jobs at
# most 2 s after the window maps. Memory is proportional: shared pages count in part, so other
# processes mapping the same libraries (another copy, the web engine's tests) lower it. It needs
# xvfb, openbox, xdotool, imagemagick and gnome-keyring: apt-get install xvfb xauth openbox
# xdotool imagemagick gnome-keyring.
set -euo pipefail
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
top="$(cd "$(dirname "$self")/.." && pwd)"
span="${TALVO_IDLE_SECONDS:-20}"
# With no window on screen no animation ticks (an animation wakes the main thread about 30
# times a second); what is left are the stream's keep-alives and the second's own timers.
quietWakes=5

# The program's processes: it and every descendant (the web engine's helpers).
tree() {
    local pids=("$1") i=0 child
    while ((i < ${#pids[@]})); do
        for child in $(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null); do
            pids+=("$child")
        done
        i=$((i + 1))
    done
    echo "${pids[@]}"
}

# Clock ticks used so far by the processes given.
ticks() {
    local pid total=0 fields
    for pid in "$@"; do
        fields=$(sed 's/.*) //' /proc/"$pid"/stat 2>/dev/null) || continue
        read -r -a f <<<"$fields"
        total=$((total + f[11] + f[12]))
    done
    echo "$total"
}

# Times the program's main thread was woken so far: each wake-up ends in a switch away from it.
wakes() {
    awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }' /proc/"$1"/task/"$1"/status 2>/dev/null || echo 0
}

# Percent of one processor that the program's tree used over `span` seconds, then the wake-ups
# of its main thread a second over the same span.
cpu() {
    local program="$1" hz before after start finish woken
    hz=$(getconf CLK_TCK)
    # Processes that end within the span take their ticks with them: the tree is read
    # again at the end, and each process counts from when it was first seen.
    declare -A first=()
    local pid
    for pid in $(tree "$program"); do first[$pid]=$(ticks "$pid"); done
    woken=$(wakes "$program")
    start=$(date +%s%N)
    sleep "$span"
    finish=$(date +%s%N)
    woken=$(($(wakes "$program") - woken))
    local used=0 now
    for pid in $(tree "$program"); do
        now=$(ticks "$pid")
        used=$((used + now - ${first[$pid]:-0}))
    done
    awk -v used="$used" -v hz="$hz" -v woken="$woken" -v ns=$((finish - start)) \
        'BEGIN { printf "%.1f %.1f", 100 * used / hz / (ns / 1e9), woken / (ns / 1e9) }'
}

# Megabytes of the program's tree: proportional set size (shared pages split between the
# processes that map them) and resident set size (shared pages counted in each).
memory() {
    local pid pss=0 rss=0 p r
    for pid in $(tree "$1"); do
        p=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
        r=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status 2>/dev/null || echo 0)
        pss=$((pss + ${p:-0}))
        rss=$((rss + ${r:-0}))
    done
    echo "$((pss / 1024)) $((rss / 1024)) $(tree "$1" | wc -w)"
}

# Megabytes (proportional) of the program alone, then of each of its web helpers by their kind
# (renderer, gpu-process, zygote, utility), one "kind:MB" a helper.
helpers() {
    local program="$1" pid kind pss line=""
    pss=$(awk '/^Pss:/ { print $2 }' /proc/"$program"/smaps_rollup 2>/dev/null || echo 0)
    line="$((${pss:-0} / 1024))"
    for pid in $(tree "$program"); do
        [[ "$pid" == "$program" ]] && continue
        # A helper writes its arguments over its command line as one line.
        kind=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -o -- '--type=[a-z-]*' | head -1 || true)
        kind="${kind#--type=}"
        pss=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
        line="$line ${kind:-other}:$((${pss:-0} / 1024))"
    done
    echo "$line"
}

# A day compressed into `TALVO_DAY_MINUTES`: Home shows the character while a job event comes
# every 10 s and an alert every 70 s; every 5 minutes (TALVO_DAY_EVERY seconds) a line of the
# program's and its web helpers' memory.
day() {
    local minutes="$1" every="${TALVO_DAY_EVERY:-300}" start now elapsed next=0 tick=0
    post() { # path
        printf 'Authorization: Bearer %s' "$(cat "$XDG_DATA_HOME/Talvo/Runner/api-token")" |
            curl -s -o /dev/null -H @- -X POST "http://127.0.0.1:7777$1" || true
    }
    say() {
        local program_mb rest total=0 kind
        read -r program_mb rest <<<"$(helpers "$program")"
        for kind in $rest; do total=$((total + ${kind#*:})); done
        printf 'day %3d min   program %4d MB   web helpers %4d MB   (%s)\n' \
            "$1" "$program_mb" "$total" "$rest"
    }
    start=$(date +%s)
    while true; do
        now=$(date +%s)
        elapsed=$((now - start))
        if ((elapsed >= next)); then
            say $((elapsed / 60))
            next=$((next + every))
        fi
        ((elapsed >= minutes * 60)) && break
        post /standin/job
        if ((tick % 7 == 6)); then post /standin/permission; fi
        tick=$((tick + 1))
        sleep 10
    done
}

verdict() { # value target
    awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "missed" }'
}

# The main window: the largest shown window called Talvo (the talk pill's panel is called so
# too).
mainWindow() {
    local area=0 id found=""
    for id in $(xdotool search --onlyvisible --name '^Talvo$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if ((WIDTH * HEIGHT > area)); then
            area=$((WIDTH * HEIGHT))
            found=$id
        fi
    done
    echo "$found"
}

# Every page a user leaves open while agents work, each sampled with the pointer at rest off the
# window; each page's screen is left in the build folder's screens (idle-<page>.png), to check
# that the tour reached it. Positions are the window's own, at its first size (994 x 670).
tour() {
    local sidebar="28 24" tasksChip="602 525" firstCard="497 200" pageMiddle="497 400"
    local fullSession="708 101" workingFullSession="708 98" conversations="24 111" landingRow="168 283" uploadRow="168 181" workingRow="150 219"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    press "$sidebar"
    sample "Home, sidebar shown" home-sidebar
    press "$sidebar"
    press "$tasksChip"
    sample "Tasks, one preparing" tasks
    press "$firstCard" 3
    sample "its task page" task
    # Full session sits at the foot of the task page.
    xdotool mousemove --window "$window" $pageMiddle
    for _ in $(seq 12); do xdotool click 5; done
    sleep 1
    press "$fullSession"
    sample "its full session" session
    # The working task's full session, its to-do list under way: from its sidebar row, the
    # sidebar hidden again, at the foot of its longer page, where Full session stands higher.
    press "$sidebar"
    press "$workingRow" 3
    press "$sidebar"
    xdotool mousemove --window "$window" $pageMiddle
    for _ in $(seq 12); do xdotool click 5; done
    sleep 1
    press "$workingFullSession"
    sample "working, full session" session-working
    press "$sidebar"
    press "$conversations"
    press "$landingRow" 3
    sample "page previews" previews
    # The stand-in holds its reply for a minute: the agent thinks.
    press "$uploadRow"
    xdotool type --delay 20 'Check the retry once more'
    xdotool key Return
    sample "a conversation, thinking" thinking
}

press() { # "x y" [seconds to settle]
    xdotool mousemove --window "$window" $1 click 1
    sleep "${2:-2}"
}

sample() { # label screen
    xdotool mousemove 0 0
    sleep 2
    import -window "$window" "$SCREENS/idle-$2.png" 2>/dev/null || true
    local used woken
    read -r used woken <<<"$(cpu "$program")"
    printf '%-22s%5s %% of a processor   target 3 %%: %s\n' "$1" "$used" "$(verdict "$used" 3)"
}

case "${1:-}" in
--session)
    # On the private session bus of this run: the window manager, the program, the samples.
    # With "still" it only samples the shown window.
    shift
    build="$1"
    still="${2:-}"
    openbox >/dev/null 2>&1 &
    sleep 1
    started=$(date +%s%N)
    "$build/talvo" >"$HOME/talvo.log" 2>&1 &
    program=$!
    window=""
    for _ in $(seq 1200); do
        window=$(xdotool search --onlyvisible --name '^Talvo$' 2>/dev/null | head -1 || true)
        [[ -n "$window" ]] && break
        sleep 0.05
    done
    mapped=$(date +%s%N)
    if [[ -z "$window" ]]; then
        echo "idle: no main window within 60 s" >&2
        tail -5 "$HOME/talvo.log" >&2
        exit 1
    fi
    # Settled: the web helpers up, the character ready, the jobs shown.
    sleep 10
    if [[ "$still" == still ]]; then
        read -r shown woken <<<"$(cpu "$program")"
        printf 'window shown, still   %5s %% of a processor   target 3 %%: %s\n' "$shown" "$(verdict "$shown" 3)"
        kill "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
        exit 0
    fi
    # The start, from the stand-in runner's log: its first request and its first jobs answer.
    since() { awk -v t="$1" -v s="$started" 'BEGIN { printf "%.2f", t - s / 1e9 }'; }
    first=$(awk 'NR == 1 { print $1 }' "$RUNNER_LOG")
    jobs=$(awk '$2 ~ /^\/v1\/jobs/ { print $1; exit }' "$RUNNER_LOG")
    printf 'main window mapped    %5.2f s after the start\n' "$(since "$((mapped / 1000000))e-3")"
    printf 'first runner request  %5s s after the start\n' "$(since "${first:-0}")"
    if [[ -n "$jobs" ]]; then
        after=$(awk -v j="$jobs" -v m="$mapped" 'BEGIN { printf "%.2f", j - m / 1e9 }')
        printf 'jobs answered         %5s s after the start, %s s after the window mapped   target 2 s: %s\n' \
            "$(since "$jobs")" "$after" "$(verdict "$after" 2)"
    else
        echo "jobs answered         never"
    fi
    read -r pss rss count <<<"$(memory "$program")"
    printf 'memory after start    %4d MB proportional, %4d MB resident, %d processes   target 300 MB: %s\n' \
        "$pss" "$rss" "$count" "$(verdict "$pss" 300)"
    read -r pss rest <<<"$(helpers "$program")"
    printf '                      %4d MB the program, its web helpers (kind:MB) %s\n' "$pss" "$rest"
    read -r shown woken <<<"$(cpu "$program")"
    printf 'window shown, working %5s %% of a processor   target 3 %%: %s\n' "$shown" "$(verdict "$shown" 3)"
    # The window first seen may have been the splash, gone by now.
    window=$(mainWindow)
    if [[ -n "${TALVO_DAY_MINUTES:-}" ]]; then
        xdotool mousemove 0 0
        day "$TALVO_DAY_MINUTES"
        kill "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
        exit 0
    fi
    tour
    xdotool windowminimize --sync "$window" 2>/dev/null || xdotool windowminimize "$window"
    sleep 3
    read -r minimised woken <<<"$(cpu "$program")"
    printf 'window minimised      %5s %% of a processor   target 0.5 %%: %s\n' "$minimised" "$(verdict "$minimised" 0.5)"
    printf '                      %5s wake-ups a second of the main thread   target %s: %s\n' "$woken" "$quietWakes" \
        "$(verdict "$woken" "$quietWakes")"
    xdotool windowmap --sync "$window" windowactivate --sync "$window" 2>/dev/null || true
    sleep 3
    # Shown again, the window may be a new native window.
    window=$(mainWindow)
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool key --window "$window" --clearmodifiers alt+F4 || true
    sleep 3
    if xdotool search --onlyvisible --name '^Talvo$' >/dev/null 2>&1; then
        echo "idle: the window did not close" >&2
    fi
    if ! kill -0 "$program" 2>/dev/null; then
        echo "idle: the program ended when its window closed" >&2
        exit 1
    fi
    read -r closed woken <<<"$(cpu "$program")"
    printf 'window closed         %5s %% of a processor   target 0.5 %%: %s\n' "$closed" "$(verdict "$closed" 0.5)"
    printf '                      %5s wake-ups a second of the main thread   target %s: %s\n' "$woken" "$quietWakes" \
        "$(verdict "$woken" "$quietWakes")"
    read -r pss rss count <<<"$(memory "$program")"
    printf 'memory at the end     %4d MB proportional, %4d MB resident, %d processes\n' "$pss" "$rss" "$count"
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    exit 0
    ;;
--namespace)
    # In a network namespace of its own: loopback, a fresh home, the stand-in runner.
    shift
    build="$1"
    ip link set lo up
    home="$(mktemp -d "${TMPDIR:-/tmp}/talvo-idle-XXXXXX")"
    runner=""
    cleanup() {
        if [[ -n "$runner" ]]; then kill "$runner" 2>/dev/null || true; fi
        rm -rf "$home"
    }
    trap cleanup EXIT
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime" TALVO_HOME="$home/talvo"
    mkdir -p "$XDG_CONFIG_HOME/Brindle" "$XDG_DATA_HOME/Talvo/Runner" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TALVO_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # A token for this run only; the first-launch window is done, so the main window opens.
    token="$(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 40)"
    (
        umask 077
        printf '%s' "$token" >"$XDG_DATA_HOME/Talvo/Runner/api-token"
        printf '[General]\nfirstLaunchOnTalvidDone=true\n' >"$XDG_CONFIG_HOME/Brindle/Talvo.conf"
    )
    export RUNNER_LOG="$home/runner.log"
    export SCREENS="$build/screens"
    mkdir -p "$SCREENS"
    STANDIN_BUSY=1 python3 "$top/scripts/standin-runner.py" "$token" "$top/tests/data/records" "$RUNNER_LOG" &
    runner=$!
    sleep 1
    xvfb-run -a -s "-screen 0 1600x1000x24" "$top/tests/support/with-secret-service" "$self" --session "$build"
    [[ -n "${TALVO_DAY_MINUTES:-}" ]] && exit 0
    kill "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    STANDIN_AT_REST=1 python3 "$top/scripts/standin-runner.py" "$token" "$top/tests/data/records" "$RUNNER_LOG" &
    runner=$!
    sleep 1
    xvfb-run -a -s "-screen 0 1600x1000x24" "$top/tests/support/with-secret-service" "$self" --session "$build" still
    exit 0
    ;;
esac

build="$(cd "${1:-${TALVO_BUILD_DIR:-$top/build}}" && pwd)"
for tool in xvfb-run openbox xdotool import unshare ip dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "idle: $tool is missing: apt-get install xvfb xauth openbox xdotool imagemagick gnome-keyring iproute2" >&2
        exit 1
    fi
done
if [[ ! -x "$build/talvo" ]]; then
    echo "idle: $build/talvo is missing: cmake --build $build" >&2
    exit 1
fi
echo "idle: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), sampling spans of $span s"
exec unshare -n "$self" --namespace "$build"
