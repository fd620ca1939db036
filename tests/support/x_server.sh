# Shell helpers for an X server of a test's own (Xvfb): sourced, not run. Needs `fail` (from
# run_program.sh) and a folder for the server's files in `x_folder`.
#
# start_xvfb: starts Xvfb on a display no other test uses and exports DISPLAY.
# stop_xvfb: ends it.
# find_window TITLE: prints the id of the visible window with exactly that title, waiting for it
#   at most kWindowWait seconds; fails with status 1 when none appears.

readonly kWindowWait=30
xvfb_pid=""

x_alive() {
  local state=""
  [ -r "/proc/$1/stat" ] && read -r _ _ state _ <"/proc/$1/stat"
  [ -n "$state" ] && [ "$state" != Z ]
}

# Each script starts its search for a free display at a number spread by its process id, and a
# display taken meanwhile is skipped: with -displayfd alone every server searches from :0 up, and
# servers of tests running side by side race for the same numbers.
start_xvfb() {
  local display=$((100 + $$ % 800)) attempt tries
  for ((attempt = 0; attempt < 20; attempt++, display++)); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
    : >"$x_folder/display"
    # -displayfd: the server writes the number once it accepts clients.
    Xvfb ":$display" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$x_folder/display" \
      >"$x_folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    tries=$((kWindowWait * 10))
    while x_alive "$xvfb_pid" && [ "$tries" -gt 0 ]; do
      if [ "$(head -n 1 "$x_folder/display")" = "$display" ]; then
        export DISPLAY=":$display"
        return 0
      fi
      tries=$((tries - 1))
      sleep 0.1
    done
    # Another server took the display first, or this one hangs: try the next number.
    kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  fail "no X server could be started: $(cat "$x_folder/xvfb.log")"
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill -TERM "$xvfb_pid" 2>/dev/null
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    x_alive "$xvfb_pid" || break
    sleep 0.1
  done
  # A server that ignores the request leaves its lock behind; the next search skips it.
  kill -KILL "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

find_window() {
  local title=$1 pattern id name tries=$((kWindowWait * 10))
  # xdotool's own match ignores letter case and is a pattern, so the title is checked again.
  # shellcheck disable=SC2016 # the sed expression is meant literally
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$(){}+?|]/\\&/g')\$"
  while :; do
    for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
      name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
      if [ "$name" = "$title" ]; then
        echo "$id"
        return 0
      fi
    done
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
