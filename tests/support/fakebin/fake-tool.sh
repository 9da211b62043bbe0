# Shared by the fake build tools of this folder, which stand in for the other platform's
# tools in tests. Each call is logged to "$TALVO_FAKE_TOOLS/calls" as the tool's name and
# its arguments. The test then plays a scenario: the snippet "<tool>-<n>.sh" for the
# tool's n-th call, else "<tool>.sh", sourced with $bundle set to the result bundle path
# the call was given (if any). Without a snippet the tool's own default runs.
#
# These fakes follow the keys and patterns the check code reads; they prove that the code
# keeps to those, not that the real tools print what they print.

tool=$(basename "$0")
state=${TALVO_FAKE_TOOLS:?the fake $tool needs TALVO_FAKE_TOOLS}
printf '%s\n' "$tool $*" >>"$state/calls"
call=$(grep -c "^$tool\( \|\$\)" "$state/calls")
bundle=
previous=
for argument in "$@"; do
    [ "$previous" = -resultBundlePath ] && bundle=$argument
    previous=$argument
done
if [ -f "$state/$tool-$call.sh" ]; then
    . "$state/$tool-$call.sh"
    exit $?
fi
if [ -f "$state/$tool.sh" ]; then
    . "$state/$tool.sh"
    exit $?
fi
