# Shell helpers for tests that run the built program itself: sourced, not run.
#
# start_program DIR PROGRAM [ARGUMENT...]: starts PROGRAM in DIR with the toolkit's screenless
#   platform and nothing of the caller's environment but the variables in the array `program_env`
#   (HOME, XDG_*), its output in DIR/../program.log; sets `program_pid`.
# wait_for_folder FOLDER [WRONG]: waits (at most kStartWait seconds) until FOLDER exists while
#   the program runs; fails when the program ends, the time is up or WRONG appears instead.
# stop_program: ends the program started last, if it still runs.
# fail TEXT: says what failed, with the program's output, and ends the test with status 1.

readonly kStartWait=30
program_pid=""
program_log=""
program_env=()

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$program_log" ] && [ -s "$program_log" ]; then
    echo "---- program output (last lines)" >&2
    tail -n 30 "$program_log" >&2
  fi
  exit 1
}

start_program() {
  local dir=$1
  shift
  program_log="$dir/../program.log"
  (cd "$dir" && exec env -i PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    "${program_env[@]}" "$@") >>"$program_log" 2>&1 &
  program_pid=$!
}

# A process that ended stays a zombie until waited for: only a live one counts.
program_alive() {
  local state=""
  [ -r "/proc/$program_pid/stat" ] && read -r _ _ state _ <"/proc/$program_pid/stat"
  [ -n "$state" ] && [ "$state" != Z ]
}

wait_for_folder() {
  local tries=$((kStartWait * 10))
  until [ -d "$1" ]; do
    [ -z "${2:-}" ] || [ ! -e "$2" ] || fail "$2 appeared instead of $1"
    program_alive || fail "the program ended before $1 appeared"
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "$1 did not appear within ${kStartWait}s"
    sleep 0.1
  done
}

stop_program() {
  [ -n "$program_pid" ] || return 0
  kill -KILL "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=""
}
