# Times the phases of a script, for one line at its end that says where the time went.
#
#   source scripts/lib/phase-timer.sh
#   timed NAME CMD [ARG...]    runs CMD, adds "NAME XmYs" (and " failed" when CMD failed) to the
#                              line, and returns CMD's status
#   print_phase_times PREFIX   prints "PREFIX: " and the line to stderr, if any phase ran
#
# A failed phase is named too: under `set -e` the script stops at it, and the line printed on
# exit is where a reader looks first for what went wrong and how long it took.

phase_times=""
phase_started=$SECONDS

timed() {
    local name="$1" status=0 seconds
    shift
    "$@" || status=$?
    seconds=$((SECONDS - phase_started))
    phase_times+="${phase_times:+, }$name $((seconds / 60))m$((seconds % 60))s"
    [[ $status -eq 0 ]] || phase_times+=" failed"
    phase_started=$SECONDS
    return "$status"
}

print_phase_times() {
    [[ -z "$phase_times" ]] || echo "$1: $phase_times" >&2
}
