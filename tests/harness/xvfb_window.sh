#!/usr/bin/env bash
# Run inside xvfb-run: starts DEMO --snapshots OUT/shots, captures its window
# with ImageMagick's import, and compares it with the newest snapshot; then
# for each STEP (xdotool key names, "Down Down Return", or "click X Y", a
# left click at X Y of the window; Down when none is given) sends its keys
# or its click and compares again once the screen has settled: a
# new snapshot, the window not busy, and no other snapshot for QUIET seconds
# (default 0.1). Prints one line per step:
#   shown N AE        the window against snapshot N, differing pixels
#   size W H          the captured window's size
#   closed STATUS     the exit status after the window was asked to close
#                     (timeout: not ended within the budget; the program's
#                     threads and the ends of its logs come before this line)
# and exits 1 when a step could not be done. Ended by the time bound around
# it (TERM, INT or HUP), it prints "killed by the outer time bound (SIG)
# after S s while DOING" and the ends of the program's output and logs.
# BUDGET (seconds, default 100) is the time bound around the run: every wait
# and step may take what is left of it, less a few seconds for the report, so
# a loaded machine gets time rather than a failure, and the bound stays the
# guard against a hang.
#   xvfb_window.sh DEMO OUT [STEP...]
set -euo pipefail
demo=$1
out=$2
shift 2
[ $# -gt 0 ] || set -- Down
quiet=${QUIET:-0.1}
# Under the sanitizers, the libraries SDL brings in for the display and the
# input method (dbus, X modules loaded and unloaded again) keep allocations
# at exit that are not ours; leaks are checked in the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
began=${EPOCHREALTIME//[!0-9]/}
budget=${BUDGET:-100}
# Whole seconds left of the budget, kept for the report; at least 1.
left() {
  local rest=$((budget - 5 - (${EPOCHREALTIME//[!0-9]/} - began) / 1000000))
  echo $((rest < 1 ? 1 : rest))
}
# The step the run is at and the program's pid, for the bound's report.
state=$(mktemp -d)
# Every X step is bounded, and a step that fails or runs out of time says
# which it was.
doing="starting $demo"
now_doing() {
  doing=$1
  printf '%s\n' "$1" >"$state/doing"
}
fail() {
  echo "$doing: $*"
  program_ends
  exit 1
}

# The ends of the program's logs on the root above OUT.
log_ends() {
  for log in "$out/../log/ui.log" "$out/../log/engine.log"; do
    if [ -f "$log" ]; then tail -n 5 "$log" | sed "s|^|$(basename "$log"): |"; fi
  done
}
# What the program printed last, and the ends of its logs.
program_ends() {
  if [ -f "$out/demo.log" ]; then tail -n 10 "$out/demo.log" | sed 's|^|demo.log: |'; fi
  log_ends
}

# The titles of the windows on the display, the visible ones marked.
titles() {
  local w visible
  visible=" $(timeout 5 xdotool search --onlyvisible --name . 2>/dev/null | tr '\n' ' ')"
  for w in $(timeout 5 xdotool search --name . 2>/dev/null); do
    printf '"%s"%s ' "$(timeout 5 xdotool getwindowname "$w" 2>/dev/null)" \
      "$([[ $visible == *" $w "* ]] && echo ' visible')"
  done
}

# The snapshots so far, and their count, read by the shell itself: the
# waits below look often, and a process started for each look costs more
# than the program under test spends drawing.
shots() {
  shot_files=("$out"/shots/*.png)
  [ -e "${shot_files[0]}" ] || shot_files=()
}
count() {
  shots
  echo "${#shot_files[@]}"
}
# A pause without a process: a read that nothing ever answers, bounded.
pause() { read -r -t "$1" -u "$pause_fd" || true; }

# Whether a snapshot beyond the first `$1` is written within 10 s.
late_snapshot() {
  for _ in {1..100}; do
    [ "$(count)" = "$1" ] || return 0
    pause 0.1
  done
  return 1
}

# Waits (bounded) for at least `want` snapshots, the window not busy and a
# quiet moment, then captures the window and compares it with the newest
# snapshot. A snapshot written while capturing makes it wait and capture
# again; so does one written within 10 s after a capture that differs, since
# the program puts a frame on screen before it writes that frame's snapshot.
capture() {
  local name=$1 want=$2 seen=-1 now last ae
  while :; do
    now_doing "waiting for $name to settle"
    [ "$(left)" -gt 1 ] || fail "the screen never settled"
    now=$(count)
    if [ "$now" -ge "$want" ] 2>/dev/null && [ "$now" = "$seen" ] \
      && [ "$(timeout "$(left)" xdotool getwindowname "$wid" 2>/dev/null)" = Tessel ]; then
      now_doing "capturing $name"
      timeout "$(left)" import -window "$wid" "$out/$name.png" || fail "import failed"
      shots
      if [ "${#shot_files[@]}" = "$now" ]; then
        last=${shot_files[-1]}
        ae=$(compare -metric AE "$out/$name.png" "$last" null: 2>&1 || true)
        if [ "$ae" = 0 ] || ! late_snapshot "$now"; then break; fi
      fi
    fi
    seen=$now
    pause "$quiet"
  done
  echo "shown $(basename "$last" .png) $ae"
}
# The run itself, in a process of its own (below).
flow() {
  "$demo" --snapshots "$out/shots" </dev/null >"$out/demo.log" 2>&1 {pause_fd}<&- &
  pid=$!
  echo "$pid" >"$state/pid"
  trap 'kill $pid 2>/dev/null || true' EXIT

  # The window is on screen with its first frame once the first snapshot is
  # written: only then is it looked for, among the visible windows (SDL makes
  # and drops windows while it starts), by its title, plain or busy. A window
  # that goes away under the search ends it with an X error: search again.
  now_doing "waiting for the first snapshot"
  while [ "$(left)" -gt 1 ]; do
    [ "$(count)" -ge 1 ] 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(count)" -ge 1 ] 2>/dev/null || fail "no snapshot"
  now_doing "finding the window"
  wid=""
  while [ "$(left)" -gt 1 ]; do
    wid=$(timeout "$(left)" xdotool search --onlyvisible --name '^Tessel( \(busy\))?$' 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && break
    pause 0.1
  done
  [ -n "$wid" ] || fail "no window; titles: $(titles)"

  capture first 1
  echo "size $(identify -format '%w %h' "$out/first.png")"
  step=0
  for keys in "$@"; do
    step=$((step + 1))
    before=$(count)
    now_doing "sending $keys"
    if [[ $keys =~ ^click\ ([0-9]+)\ ([0-9]+)$ ]]; then
      timeout "$(left)" xdotool mousemove --window "$wid" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" click 1 \
        || fail "xdotool failed"
    else
      # shellcheck disable=SC2086
      timeout "$(left)" xdotool windowfocus --sync "$wid" key --delay 50 $keys || fail "xdotool failed"
    fi
    capture "step$step" $((before + 1))
  done
  # Closing the window ends the program through its close hook, with 0.
  now_doing "closing the window"
  timeout "$(left)" python3 "$(dirname "$0")/x_close.py" "$wid" || fail "x_close.py failed"
  status=0
  timeout "$(left)" tail --pid="$pid" -f /dev/null || status=timeout
  if [ "$status" = timeout ]; then
    # What the program was at when it did not end: each thread's name, state
    # and system call, and the ends of its logs on the root above OUT.
    for task in /proc/"$pid"/task/*; do
      echo "thread ${task##*/} $(cat "$task/comm" 2>/dev/null)" \
        "$(awk '{print $3}' "$task/stat" 2>/dev/null) syscall $(cut -d' ' -f1 "$task/syscall" 2>/dev/null)"
    done
    log_ends
  fi
  [ "$status" = timeout ] || { wait "$pid" || status=$?; }
  echo "closed $status"
}

# The bound around the whole run ends it silently unless it says so here:
# the step it was at, how long it had run, and what the program printed.
# The run goes on in a child and this shell only waits for it, so the
# bound's signal never comes while this shell is inside a command
# substitution: bash 5.2 then may fail to parse the trap, or not run it.
bounded() {
  trap - TERM INT HUP
  [ -z "${running:-}" ] || kill "$running" 2>/dev/null || true
  local pid="" tenths=$(((${EPOCHREALTIME//[!0-9]/} - began) / 100000))
  if [ -s "$state/doing" ]; then read -r doing <"$state/doing"; fi
  if [ -s "$state/pid" ]; then read -r pid <"$state/pid" && kill "$pid" 2>/dev/null || true; fi
  echo "killed by the outer time bound ($1) after $((tenths / 10)).$((tenths % 10)) s while $doing"
  if [ "$doing" = "finding the window" ]; then echo "titles: $(titles)"; fi
  program_ends
  exit 143
}
trap 'rm -rf "$state"' EXIT
mkfifo "$state/pause"
exec {pause_fd}<>"$state/pause"
for signal in TERM INT HUP; do
  # shellcheck disable=SC2064
  trap "bounded $signal" "$signal"
done
# What the run's shell says on its standard error is kept apart: killed
# with the program's group by the bound, it may say "Terminated" of a
# command it was waiting for, after the bound's report.
flow "$@" 2>"$state/flow.err" &
running=$!
status=0
wait "$running" || status=$?
cat "$state/flow.err" >&2
exit "$status"
