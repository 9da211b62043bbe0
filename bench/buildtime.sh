#!/usr/bin/env bash
# What CI costs on a small machine: a fresh clone of a commit, built and tested by .ci/run
# without ccache on two cores. Prints the wall, user and system time and the load average
# before and after; the load of other work on the machine slows the run, so give it with
# the figures.
#
#   bench/buildtime.sh [commit] [cores]    (defaults: HEAD, 0,1)
#
# The clone goes to a temporary folder, removed afterwards; the run's own output is kept in
# buildtime.log beside the figures' folder (its path is printed).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$top" rev-parse "${1:-HEAD}")"
cores="${2:-0,1}"

work="$(mktemp -d "${TMPDIR:-/tmp}/talvo-buildtime.XXXXXX")"
trap 'rm -rf "$work/talvo"' EXIT
log="$work/buildtime.log"
times="$work/time.txt"

git clone --quiet --no-checkout "$top" "$work/talvo"
git -C "$work/talvo" checkout --quiet --detach "$commit"

echo "commit $commit on cores $cores ($(taskset -c "$cores" nproc) of $(nproc)), log $log"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
(cd "$work/talvo" && unset TALVO_BUILD_DIR &&
  CCACHE_DISABLE=1 taskset -c "$cores" /usr/bin/time -v -o "$times" bash .ci/run) >"$log" 2>&1 || status=$?
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

field() { grep -F "$1" "$times" | sed 's/.*: //'; }
echo "wall   $(field 'Elapsed (wall clock) time')"
echo "user   $(field 'User time (seconds)') s"
echo "system $(field 'System time (seconds)') s"
if [ "$status" -ne 0 ]; then
  echo ".ci/run failed ($status); the end of its log:"
  tail -n 30 "$log"
fi
exit "$status"
