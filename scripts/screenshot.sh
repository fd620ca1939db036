#!/usr/bin/env bash
# Takes a picture of the real main window, as the README shows it: the program runs under an X
# server of its own (Xvfb) on a made-up world of a few mods and characters, a mod is selected
# with a click, and the window is captured with ImageMagick's `import`.
#
# usage: screenshot.sh PROGRAM OUTPUT.png
# Needs: xvfb, xdotool, x11-utils, imagemagick (scripts/dev.sh screenshot installs them).
set -uo pipefail

program=$(realpath "${1:?program}")
output=${2:?output.png}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../tests/support/run_program.sh
. "$here/../tests/support/run_program.sh"
# shellcheck source=../tests/support/x_server.sh
. "$here/../tests/support/x_server.sh"

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (bash scripts/dev.sh screenshot)"
done

# The world lives in a folder of a fixed name, since the game's path shows in the window and the
# picture should come out the same each time.
root="/tmp/Diablo II"
if [ -e "$root" ]; then
  [ -f "$root/.session/made-by-screenshot" ] ||
    fail "$root is there already and not made by this script"
  rm -rf "$root"
fi
session="$root/.session"
mkdir -p "$session/home" "$session/runtime" "$session/program" || exit 1
: >"$session/made-by-screenshot"
chmod 700 "$session/runtime"
x_folder=$session
trap 'stop_program; stop_xvfb; rm -rf "$root"' EXIT

# The world: the game with its saves, three mods, and the backups of two characters.
game=$root
mkdir -p "$game/save" "$root/Mods"
printf 'game\n' >"$game/Game.exe"
printf 'patch\n' >"$game/Patch_D2.mpq"
for name in Ilvara Brom Kestrel Sabra; do
  printf 'save\n' >"$game/save/$name.d2s"
  printf 'key\n' >"$game/save/$name.key"
done
cp "$program" "$session/program/tandrivel"
if "$program" --help | grep -q 'beside the program'; then
  backups="$session/program/backup"
else
  backups="$session/data/Kelvasto/Orrikan/backup"
fi
mkdir -p "$backups/save"
cp "$game/Patch_D2.mpq" "$backups/Patch_D2.mpq"
for name in Ilvara Brom; do cp "$game/save/$name".* "$backups/save/"; done

reg() { printf '"%s"="%s"\r\n' "$1" "$2"; }
mkdir -p "$session/config/Kelvasto"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan]\r\n'
  reg 'Exe path' "$game/Game.exe"
  reg 'Last patch' 'Ashen Rift'
  reg 'Original Diablo patch' "$backups/Patch_D2.mpq"
  for title in 'Ashen Rift' 'Frostmarch' 'Hollow Crown'; do
    mkdir -p "$root/Mods/$title"
    printf 'mod\n' >"$root/Mods/$title/Patch_D2.mpq"
    reg "$title" "$root/Mods/$title/Patch_D2.mpq"
  done
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Kelvasto\\Orrikan\\auto]\r\n'
  reg 0 Ilvara
  reg 1 Brom
  printf '"ASave"=dword:00000001\r\n'
} >"$session/config/Kelvasto/Orrikan.reg"

start_xvfb
program_env=("DISPLAY=$DISPLAY" "QT_QPA_PLATFORM=xcb" "HOME=$session/home"
  "XDG_CONFIG_HOME=$session/config" "XDG_DATA_HOME=$session/data"
  "XDG_RUNTIME_DIR=$session/runtime")
start_program "$session/program" ./tandrivel
window=$(find_window 'Tandrivel v3.0') || fail "the main window did not appear"

# Select the first mod, which fills the mod's path and title.
xdotool mousemove --window "$window" $((282 + 60)) $((12 + 7)) click 1 || fail "cannot click"

# Captured again until two pictures in a row are the same: the window has finished painting.
previous=""
for ((i = 0; i < 50; i++)); do
  sleep 0.2
  import -window "$window" "$session/shot.png" 2>/dev/null ||
    fail "import cannot capture the window"
  current=$(convert "$session/shot.png" rgba:- | md5sum)
  [ "$current" = "$previous" ] && break
  previous=$current
done
mkdir -p "$(dirname "$output")"
convert "$session/shot.png" -strip "$output" || fail "cannot write $output"
echo "Written: $output ($(identify -format '%wx%h' "$output"))"
