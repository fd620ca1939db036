#!/usr/bin/env bash
# The Windows program's command line under Wine: --help says where the settings are (the
# registry key) and where the backups are, on the output it was given; --version prints the
# version; a mistyped option is said on the standard error and ends the program with status 2.
#
# usage: options_win.sh WINE PROGRAM
set -uo pipefail

wine=${1:?wine}
program=${2:?program}
root=$(mktemp -d "${TMPDIR:-/tmp}/tandrivel-cli.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# run OPTION: sets `status`, `out` (without the carriage returns of the line ends), `err`.
run() {
  "$wine" "$program" "$@" >"$root/out" 2>"$root/err"
  status=$?
  out=$(tr -d '\r' <"$root/out")
  err=$(tr -d '\r' <"$root/err")
}

run --help
[ "$status" -eq 0 ] || fail "--help ended with $status: $err"
[ "$(head -n 1 <<<"$out")" = "Usage: tandrivel [OPTION]" ] || fail "--help printed: $out"
for text in 'HKEY_CURRENT_USER\Software\Kelvasto\Orrikan' '%LOCALAPPDATA%\Kelvasto\Orrikan\backup' \
  '--version'; do
  grep -Fq -- "$text" <<<"$out" || fail "--help does not tell $text: $out"
done
! grep -Fq '.config' <<<"$out" || fail "--help tells the Linux settings file: $out"
echo "-- --help names the registry key"

# "/?", as Windows' own programs are asked, prints the same help.
help=$out
run '/?'
[ "$status" -eq 0 ] || fail "/? ended with $status: $err"
[ "$out" = "$help" ] || fail "/? printed: $out"
grep -Fq -- '/?' <<<"$out" || fail "--help does not tell /?: $out"
echo "-- /? prints the help"

run --version
[ "$status" -eq 0 ] && [[ $out =~ ^tandrivel\ \(Tandrivel\)\ [0-9]+\.[0-9]+$ ]] ||
  fail "--version ended with $status and printed '$out'"

run --verison
[ "$status" -eq 2 ] || fail "--verison ended with $status: $err"
[[ $err == *"'--verison'"* && $err == *"--help"* ]] || fail "--verison said: $err"
[ -z "$out" ] || fail "--verison printed on the standard output: $out"
echo "passed"
