#!/usr/bin/env bash
# The program's command line, run as a user would: -h, --help and --version print and end the
# program before any toolkit is made, so that they work with no display at all and with one that
# cannot be reached; so does a mistake, with status 2. Qt's own options reach Qt.
#
# usage: options.sh PROGRAM
set -uo pipefail

program=${1:?program}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../support/run_program.sh
. "$here/../support/run_program.sh"

root=$(mktemp -d "${TMPDIR:-/tmp}/tandrivel-cli.XXXXXX") || exit 1
trap 'stop_program; rm -rf "$root"' EXIT

# run_option DISPLAY_ENV... -- OPTION: runs the program with OPTION and nothing else of the
# environment but DISPLAY_ENV; sets `status`, `out`, `err`.
run_option() {
  local env_vars=()
  while [ "$1" != -- ]; do
    env_vars+=("$1")
    shift
  done
  shift
  env -i PATH=/usr/bin:/bin HOME="$root/home" "${env_vars[@]}" "$program" "$@" \
    >"$root/out" 2>"$root/err"
  status=$?
  out=$(cat "$root/out")
  err=$(cat "$root/err")
}

# No display; and a display that does not answer, where a toolkit that was made would end the
# program with an error.
displays=("" "DISPLAY=:4242" "QT_QPA_PLATFORM=xcb DISPLAY=:4242" "WAYLAND_DISPLAY=none-here")
for display in "${displays[@]}"; do
  # shellcheck disable=SC2086 # each word is one variable
  run_option $display -- --version
  [ "$status" -eq 0 ] || fail "--version with '$display' ended with $status: $err"
  [[ $out =~ ^tandrivel\ \(Tandrivel\)\ [0-9]+\.[0-9]+$ ]] ||
    fail "--version with '$display' printed '$out'"
  [ -z "$err" ] || fail "--version with '$display' complained: $err"

  for help in --help -h; do
    # shellcheck disable=SC2086
    run_option $display -- $help
    [ "$status" -eq 0 ] || fail "$help with '$display' ended with $status: $err"
    [ "$(head -n 1 "$root/out")" = "Usage: tandrivel [OPTION]" ] ||
      fail "$help with '$display' printed: $out"
    grep -q -- '--version' "$root/out" || fail "$help does not tell --version"
    [ -z "$err" ] || fail "$help with '$display' complained: $err"
  done

  # A mistyped option, and an argument the program takes none of, are mistakes; so is "/?",
  # which on Linux could be a path as well as a question.
  for mistake in --verison Patch_D2.mpq '/?'; do
    # shellcheck disable=SC2086
    run_option $display -- "$mistake"
    [ "$status" -eq 2 ] || fail "$mistake with '$display' ended with $status: $err"
    [ -z "$out" ] || fail "$mistake with '$display' printed on the standard output: $out"
    [[ $err == *"'$mistake'"* && $err == *"--help"* ]] ||
      fail "$mistake with '$display' said: $err"
    [ "$(wc -l <"$root/err")" -le 2 ] || fail "$mistake with '$display' said too much: $err"
  done
done
echo "-- -h, --help, --version and mistakes answer with no display"

# The first of the two options wins, wherever it stands.
run_option -- -platform offscreen --version --help
[ "$status" -eq 0 ] && [[ $out == tandrivel* ]] || fail "--version before --help printed '$out'"
run_option -- --help --version
[ "$status" -eq 0 ] && [[ $out == Usage:* ]] || fail "--help before --version printed '$out'"

# A help that cannot be written is a failure, and says so.
if [ -w /dev/full ]; then
  env -i PATH=/usr/bin:/bin "$program" --help >/dev/full 2>"$root/err"
  status=$?
  [ "$status" -ne 0 ] || fail "--help into a full disk ended with status 0"
  grep -q 'cannot write' "$root/err" || fail "--help into a full disk said: $(cat "$root/err")"
fi

# Qt's own options reach Qt: "-platform offscreen" starts the program where the environment
# names a display that cannot be reached, and Qt itself reads the style it is given.
mkdir -p "$root/program" "$root/home"
cp "$program" "$root/program/tandrivel" || fail "cannot copy $program"
program_env=("HOME=$root/home" "XDG_CONFIG_HOME=$root/config" "XDG_DATA_HOME=$root/data"
  "QT_QPA_PLATFORM=xcb" "DISPLAY=:4242")
[ -n "${ASAN_OPTIONS:-}" ] && program_env+=("ASAN_OPTIONS=$ASAN_OPTIONS")
start_program "$root/program" ./tandrivel -platform offscreen -style no-such-style -reverse
wait_for_folder "$root/config/Kelvasto"
stop_program
grep -q "no-such-style" "$program_log" ||
  fail "Qt did not read -style: $(cat "$program_log")"
echo "-- Qt's options reach Qt"
echo "passed"
