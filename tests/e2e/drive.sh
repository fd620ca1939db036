#!/usr/bin/env bash
# Drives the built program as a user would: under an X server of its own (Xvfb), from a copy of
# the executable in a fresh folder, with clicks and keys sent through xdotool. The program's
# message boxes and file dialogs are answered as they appear, and every step is judged by what it
# did to the files on disk and to the settings file.
#
# usage: drive.sh SCENARIO PROGRAM [SCREENSHOT_FOLDER]
#   SCENARIO  startup-exit | mods | saves-launch | history | own-characters | launch-opener |
#             launch-wine
#   PROGRAM   the built executable (it is copied, never run in place)
#   SCREENSHOT_FOLDER  where a picture of the main window goes, when ImageMagick is at hand
#
# Exit status: 0 passed, 1 failed, 77 a tool is missing (the test counts as skipped).
set -uo pipefail

scenario=${1:?scenario}
program=${2:?program}
shot_folder=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Every wait below is bounded by one of these (seconds). They only keep a program that hangs from
# holding up the run: a disk that other programs keep busy can hold a single flushed save for
# several seconds, so they are far longer than any effect takes.
readonly kEffectWait=60
readonly kExitWait=60

for tool in Xvfb xdotool xwininfo cmp awk; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (Debian: xvfb, xdotool, x11-utils)" >&2
    exit 77
  fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/tandrivel-e2e.XXXXXX") || exit 1
app_pid=""
# The X server: start_xvfb, stop_xvfb, find_window (waiting at most kWindowWait seconds).
x_folder=$root
# shellcheck source=../support/x_server.sh
. "$here/../support/x_server.sh"
passed=0

cleanup() {
  if [ -n "$app_pid" ]; then
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  stop_xvfb
  if [ "$passed" = 1 ]; then
    rm -rf "$root"
  else
    echo "The test's folder is kept: $root" >&2
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

log() { echo "-- $*"; }

fail() {
  echo "FAIL ($scenario): $*" >&2
  if [ -s "$root/program.log" ]; then
    echo "---- program output (last lines)" >&2
    tail -n 40 "$root/program.log" >&2
  fi
  if [ -f "$regfile" ]; then
    echo "---- settings file" >&2
    cat "$regfile" >&2
  fi
  # What was on the screen: the named windows (a message box, a dialog still up, a completion
  # list), and a picture of it where ImageMagick is installed.
  if [ -n "${DISPLAY:-}" ] && xwininfo -root >/dev/null 2>&1; then
    echo "---- windows on the screen" >&2
    xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ ' | sed -E 's/^ +/  /' >&2
    if command -v import >/dev/null &&
      timeout 10 import -window root "$root/screen-at-failure.png" 2>/dev/null; then
      echo "---- the screen: $root/screen-at-failure.png" >&2
    fi
  fi
  exit 1
}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails naming WHAT.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local tries=$((seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "timed out after ${seconds}s waiting for: $what"
    sleep 0.1
  done
}

same_file() { [ -f "$1" ] && [ -f "$2" ] && cmp -s "$1" "$2"; }
is_folder() { [ -d "$1" ]; }

# --- The settings file ---------------------------------------------------------------------

readonly kMainSection='[HKEY_CURRENT_USER\Software\Kelvasto\Orrikan]'
readonly kAutoSection='[HKEY_CURRENT_USER\Software\Kelvasto\Orrikan\auto]'
readonly kSetsSection='[HKEY_CURRENT_USER\Software\Kelvasto\Orrikan\characters]'
regfile="$root/config/Kelvasto/Orrikan.reg"

reg_escape() {
  local s=${1//\\/\\\\}
  printf '%s' "${s//\"/\\\"}"
}

# reg_value NAME TEXT: the line that stores the string value NAME = TEXT.
reg_value() { printf '"%s"="%s"' "$(reg_escape "$1")" "$(reg_escape "$2")"; }

preset_settings() {
  mkdir -p "$(dirname "$regfile")"
  printf '%s\n' 'Windows Registry Editor Version 5.00' '' "$kMainSection" \
    "$(reg_value 'Exe path' "$1")" >"$regfile"
}

# The lines of one section of the settings file, without the header and line-end carriage returns.
section_lines() {
  [ -f "$regfile" ] || return 0
  # Through the environment: awk -v would read the backslashes of the key path as escapes.
  WANT=$1 awk '{ sub(/\r$/, "") } /^\[/ { inside = ($0 == ENVIRON["WANT"]); next } inside' "$regfile"
}

# has_line SECTION LINE: the section holds exactly that line.
has_line() { section_lines "$1" | grep -Fxq -- "$2"; }

# --- The X server and the program -------------------------------------------------------------

# alive PID: the process runs (a child that ended stays a zombie until waited for).
alive() { x_alive "$1"; }

# The world of one test: the copied program, made portable by the marker beside it so that it
# keeps its backups there, a game folder and a folder for the program's PATH that holds no
# desktop opener unless a test puts one there.
make_world() {
  mkdir -p "$root/program" "$root/game/save" "$root/bin" "$root/home" "$root/runtime"
  chmod 700 "$root/runtime"
  cp "$program" "$root/program/tandrivel" || fail "cannot copy $program"
  : >"$root/program/tandrivel.portable"
  printf 'original patch archive %s\n' "$root" >"$root/game/Patch_D2.mpq"
  cp "$root/game/Patch_D2.mpq" "$root/original.mpq"
  printf 'game executable\n' >"$root/game/Game.exe"
}

# A stand-in for the game: it notes that it ran and ends.
make_game_stand_in() {
  printf '#!/bin/sh\necho ran >>"%s"\n' "$root/game-ran.txt" >"$root/game/Game.exe"
  chmod +x "$root/game/Game.exe"
}

# The program's PATH: the scenario's own tools only, unless a scenario adds the system's.
program_path=$root/bin

start_program() {
  local env_vars=(
    "DISPLAY=$DISPLAY" "HOME=$root/home" "PATH=$program_path" "LANG=C.UTF-8"
    "QT_QPA_PLATFORM=xcb" "XDG_CONFIG_HOME=$root/config" "XDG_RUNTIME_DIR=$root/runtime"
  )
  local var
  for var in ASAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!var:-}" ] && env_vars+=("$var=${!var}")
  done
  env_vars+=("LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp")
  (cd "$root/program" && exec env -i "${env_vars[@]}" ./tandrivel) >>"$root/program.log" 2>&1 &
  app_pid=$!
  main_win=$(find_window 'Tandrivel v3.0') || fail "the main window did not appear"
  xdotool windowfocus --sync "$main_win" || fail "cannot give the main window the focus"
}

# wait_program_end: waits for the program to end and sets `exit_status`.
wait_program_end() {
  local tries=$((kExitWait * 10))
  while alive "$app_pid"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "the program did not end within ${kExitWait}s"
    sleep 0.1
  done
  wait "$app_pid"
  exit_status=$?
  app_pid=""
}

# The window no longer exists at all. A box or dialog is hidden first and destroyed once its own
# event loop has returned: until then the program still refuses input to its main window.
is_destroyed() { ! xwininfo -id "$1" >/dev/null 2>&1; }

# click X Y: a left click at X,Y of the main window's client area.
# A second click within a few pixels of the one before, as fast as this script makes them, is a
# double click to the toolkit (whose second press clicks nothing, as on the program's original
# platform): such a click lands 8 pixels to the right instead, beyond the double click's reach.
last_click_x=-100 last_click_y=-100
click() {
  local x=$1 y=$2
  if [ $((x - last_click_x)) -gt -8 ] && [ $((x - last_click_x)) -lt 8 ] &&
    [ $((y - last_click_y)) -gt -8 ] && [ $((y - last_click_y)) -lt 8 ]; then
    x=$((x + 8))
  fi
  last_click_x=$x last_click_y=$y
  xdotool mousemove --window "$main_win" "$x" "$y" click 1 || fail "cannot click at $x,$y"
}

# Positions of the controls in the client area (a child's position plus its parent's).
readonly kPanel_x=282 kPanel_y=12 kPanelRun_x=3 kPanelRun_y=172 kPanelBack_x=528 kPanelBack_y=12
readonly kRowHeight=13
click_exit() { click $((6 + 130)) $((233 + 13)); }
click_mod_path() { click $((6 + 90)) $((32 + 10)); }
click_mod_path() { click $((6 + 90)) $((32 + 10)); }
click_browse() { click $((200 + 32)) $((32 + 10)); }
click_mod_title() { click $((6 + 130)) $((72 + 10)); }
click_add_to_list() { click $((6 + 40)) $((101 + 13)); }
click_activate() { click $((6 + 40)) $((138 + 13)); }
click_run_game() { click $((kPanelRun_x + 4 + 40)) $((kPanelRun_y + 4 + 13)); }
click_backup() { click $((kPanelBack_x + 6 + 20)) $((kPanelBack_y + 4 + 13)); }
click_restore() { click $((kPanelBack_x + 6 + 20)) $((kPanelBack_y + 128 + 13)); }
# click_*_row N: the Nth row (from 0) of a list.
click_mod_row() { click $((kPanel_x + 1 + 60)) $((kPanel_y + 1 + $1 * kRowHeight + 6)); }
click_character_row() {
  # Right of the check box, so that the click selects rather than ticks.
  click $((kPanelBack_x + 1 + 60)) $((kPanelBack_y + 33 + $1 * kRowHeight + 6))
}
click_backup_row() { click $((kPanelBack_x + 1 + 60)) $((kPanelBack_y + 160 + $1 * kRowHeight + 6)); }
# right_click_mod_row N: a right-click on the Nth row of the mod list.
right_click_mod_row() {
  xdotool mousemove --window "$main_win" $((kPanel_x + 1 + 60)) \
    $((kPanel_y + 1 + $1 * kRowHeight + 6)) click 3 || fail "cannot right-click mod row $1"
}
# right_click_backup_row N: a right-click on the Nth row of the backup list.
right_click_backup_row() {
  xdotool mousemove --window "$main_win" $((kPanelBack_x + 1 + 60)) \
    $((kPanelBack_y + 160 + $1 * kRowHeight + 6)) click 3 || fail "cannot right-click row $1"
}

type_text() { xdotool type --delay 15 -- "$1" || fail "cannot type $1"; }

# wait_box TITLE: waits for a box or dialog with that title and gives it the focus; sets `box`.
wait_box() {
  box=$(find_window "$1") || fail "no window \"$1\" appeared"
  # Without a window manager nobody hands a new window the keyboard focus.
  xdotool windowfocus --sync "$box" || fail "cannot give \"$1\" the focus"
}

# answer_message: presses OK on the plain message box that is up (wait_box "Tandrivel" first).
answer_message() {
  xdotool key Return || fail "cannot press Return"
  wait_until "$kEffectWait" "the message box to close" is_destroyed "$box"
  focus_main_window
}

# Without a window manager the focus goes nowhere when a box closes: keys typed next would be
# lost unless the main window gets it back.
focus_main_window() {
  xdotool windowfocus --sync "$main_win" || fail "cannot give the main window the focus"
}

# choose_file NAME: types the file name NAME into the file dialog that is up, which shows the
# file's folder, and confirms it. A whole path is not typed: the dialog's list of completions
# follows the typed text from folder to folder as each is read, and a path typed while it does
# once ended in the file's folder with the name field empty.
choose_file() {
  case "$1" in */*) fail "choose_file takes a file name, not the path $1" ;; esac
  type_text "$1"
  xdotool key Return || fail "cannot press Return"
  wait_until "$kEffectWait" "the file dialog to close" is_destroyed "$box"
  focus_main_window
}

screenshot() {
  [ -n "$shot_folder" ] && command -v import >/dev/null || return 0
  timeout 10 import -window "$main_win" "$shot_folder/e2e-$scenario.png" 2>/dev/null &&
    log "screenshot: $shot_folder/e2e-$scenario.png"
}

expect_clean_exit() {
  wait_program_end
  [ "$exit_status" -eq 0 ] || fail "the program ended with status $exit_status"
  has_line "$kAutoSection" '"ASave"=dword:00000000' ||
    fail "the settings file has no auto subkey with \"ASave\"=dword:00000000"
  [ ! -e "$regfile.damaged" ] || fail "the program found its own settings file damaged"
}

# --- Scenarios ------------------------------------------------------------------------------

# A first run makes the backup folders beside the copied executable and shows the window;
# "Exit" ends the program and stores the automatic-backup switch. A second run reads the
# settings file the first one wrote.
scenario_startup_exit() {
  [ ! -e "$root/program/backup" ] || fail "the world is not fresh"
  start_program
  log "main window $main_win"
  local geometry
  geometry=$(xwininfo -id "$main_win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = 701x338 ] || fail "the client area is $geometry, not 701x338"
  is_folder "$root/program/backup" || fail "no backup folder beside the program"
  is_folder "$root/program/backup/save" || fail "no backup/save folder beside the program"
  wait_until "$kEffectWait" "the settings file" test -f "$regfile"
  [ "$(head -n 1 "$regfile" | tr -d '\r')" = 'Windows Registry Editor Version 5.00' ] ||
    fail "the settings file does not start with the export format's first line"
  screenshot
  click_exit
  expect_clean_exit
  [ "$(section_lines "$kAutoSection" | grep -c '=')" -eq 1 ] ||
    fail "the auto subkey holds more than the switch, with no characters in the game"

  log "second run"
  start_program
  click_exit
  expect_clean_exit
}

# Adding a mod picked with "...", its first activation with the reserve copy of the original patch
# (Escape on the question first: it must ask again, not take the mod picked before), activating
# it again, and bringing the original back.
scenario_mods() {
  local exe="$root/game/Game.exe" game_patch="$root/game/Patch_D2.mpq"
  local reserve="$root/program/backup/Patch_D2.mpq"
  # A lower-case title sorts before "Original Diablo patch" only when letter case is ignored.
  local title="ashen rift" mod="$root/mods/ashen rift/Patch_D2.mpq"
  mkdir -p "$(dirname "$mod")"
  head -c 65536 /dev/urandom >"$mod"
  cp "$mod" "$root/mod-as-made.mpq"
  preset_settings "$exe"
  start_program

  log "pick the mod with ... and add it"
  # The dialog starts in the folder typed into the path field.
  click_mod_path
  type_text "$(dirname "$mod")/"
  click_browse
  wait_box "Show mod file (e.g. patch_d2.mpq)"
  choose_file "$(basename "$mod")"
  click_mod_title
  type_text "$title"
  click_add_to_list
  wait_until "$kEffectWait" "the mod in the settings file" has_line "$kMainSection" \
    "$(reg_value "$title" "$mod")"
  same_file "$game_patch" "$root/original.mpq" || fail "adding the mod changed the game's patch"

  log "first activation"
  click_mod_row 0
  click_activate
  wait_box Tandrivel # asks for the original patch
  [ ! -e "$reserve" ] || fail "a reserve copy exists before the original patch was shown"
  same_file "$game_patch" "$root/original.mpq" || fail "the game's patch changed too early"
  answer_message
  wait_box "Show mod file (e.g. patch_d2.mpq)"
  log "Escape on the original patch question"
  xdotool key Escape || fail "cannot press Escape"
  wait_until "$kEffectWait" "the file dialog to close" is_destroyed "$box"
  [ ! -e "$reserve" ] || fail "Escape took a file for the original patch"
  same_file "$game_patch" "$root/original.mpq" || fail "Escape changed the game's patch"
  wait_box "Show mod file (e.g. patch_d2.mpq)" # asked again, in the game's folder
  choose_file "$(basename "$game_patch")"
  wait_box Tandrivel # the mod is active
  same_file "$reserve" "$root/original.mpq" || fail "backup/Patch_D2.mpq is not the original patch"
  same_file "$game_patch" "$mod" || fail "the game's patch is not the mod after activation"
  has_line "$kMainSection" "$(reg_value 'Original Diablo patch' "$reserve")" ||
    fail "the reserve copy is not recorded as \"Original Diablo patch\""
  has_line "$kMainSection" "$(reg_value 'Last patch' "$title")" ||
    fail "\"Last patch\" does not name the mod"
  answer_message
  screenshot

  log "activate the active mod again over a changed game patch"
  printf 'changed by something else\n' >"$game_patch"
  click_activate
  wait_box Tandrivel
  same_file "$game_patch" "$mod" || fail "activating the mod again did not copy it again"
  same_file "$reserve" "$root/original.mpq" || fail "the reserve copy changed"
  has_line "$kMainSection" "$(reg_value 'Last patch' "$title")" ||
    fail "\"Last patch\" no longer names the mod"
  answer_message

  log "activate the original patch"
  click_mod_row 1
  click_activate
  wait_box Tandrivel
  same_file "$game_patch" "$root/original.mpq" || fail "the original patch is not back"
  has_line "$kMainSection" "$(reg_value 'Last patch' 'Original Diablo patch')" ||
    fail "\"Last patch\" does not name the original patch"
  answer_message

  same_file "$mod" "$root/mod-as-made.mpq" || fail "the mod's own file changed"
  click_exit
  expect_clean_exit
  has_line "$kMainSection" "$(reg_value "$title" "$mod")" || fail "the mod was forgotten"
  has_line "$kMainSection" "$(reg_value 'Exe path' "$exe")" || fail "\"Exe path\" was lost"
}

# The characters of the game's save folder, in the order the folder lists them (which is the
# order of the character list).
character_row() {
  local entry row=0
  while IFS= read -r entry; do
    case $entry in
      *.d2s)
        [ "$entry" = "$1.d2s" ] && {
          echo "$row"
          return 0
        }
        row=$((row + 1))
        ;;
    esac
  done < <(ls -U -1 "$root/game/save")
  return 1
}

game_ran_once() { [ -f "$root/game-ran.txt" ] && [ "$(cat "$root/game-ran.txt")" = ran ]; }

# Backing up a character, restoring it over changed saves, then starting the game.
scenario_saves_launch() {
  local save="$root/game/save" backup="$root/program/backup/save" name file row
  make_game_stand_in
  for name in Hero Hero2; do
    head -c 8192 /dev/urandom >"$save/$name.d2s"
    head -c 2048 /dev/urandom >"$save/$name.key"
  done
  preset_settings "$root/game/Game.exe"
  row=$(character_row Hero) || fail "Hero.d2s is not in the save folder"
  start_program

  log "back up Hero (row $row of the character list)"
  click_character_row "$row"
  click_backup
  for file in Hero.d2s Hero.key; do
    wait_until "$kEffectWait" "backup/save/$file" same_file "$backup/$file" "$save/$file"
  done
  for file in Hero.d2s Hero.key; do cp "$backup/$file" "$root/backed-up-$file"; done
  if [ -e "$backup/Hero2.d2s" ] || [ -e "$backup/Hero2.key" ]; then
    fail "backing up Hero also copied Hero2"
  fi

  log "restore Hero over changed saves"
  for file in Hero.d2s Hero.key; do printf 'played on\n' >"$save/$file"; done
  click_backup_row 0
  click_restore
  wait_box Tandrivel # names the first file restored
  answer_message
  for file in Hero.d2s Hero.key; do
    wait_until "$kEffectWait" "save/$file restored" same_file "$save/$file" "$root/backed-up-$file"
  done

  log "run the game"
  click_run_game
  expect_clean_exit
  wait_until "$kEffectWait" "the game to run" game_ran_once
  # A second start would come right behind the first.
  sleep 1
  game_ran_once || fail "the game did not run exactly once: $(cat "$root/game-ran.txt")"
}

# same_folder A B: the two folders hold the same names with the same bytes.
same_folder() { diff -r "$1" "$2" >/dev/null 2>&1; }

# The sets in Hero's history folder, one name a line.
hero_sets() { ls -1 "$root/program/backup/history/Hero"; }

# Bringing back the second-newest of three kept versions of a character with a right-click on
# it in the backup list: its files in the game become exactly that version's, and what they
# were is kept as a new set.
scenario_history() {
  local save="$root/game/save" sets="$root/program/backup/history/Hero" name set
  for name in Hero.d2s Hero.key Hero.ma1 Hero2.d2s; do head -c 4096 /dev/urandom >"$save/$name"; done
  mkdir -p "$root/program/backup/save" "$root/game-before"
  cp "$save/Hero.d2s" "$root/program/backup/save/Hero.d2s"
  cp "$save"/Hero.* "$root/game-before/"
  for set in 2026-12-19_08-05-00.000Z:"Hero.d2s Hero.key" \
    2026-12-20_15-58-10.123Z:"Hero.d2s Hero.key Hero.ma0" 2026-12-20_22-30-00.000Z:Hero.d2s; do
    mkdir -p "$sets/${set%%:*}"
    for name in ${set#*:}; do head -c 4096 /dev/urandom >"$sets/${set%%:*}/$name"; done
  done
  cp -r "$sets/2026-12-20_15-58-10.123Z" "$root/chosen"
  preset_settings "$root/game/Game.exe"
  start_program

  log "right-click Hero in the backup list, choose the second set"
  right_click_backup_row 0
  # Newest first: the first Down marks the newest set, the second the one before it.
  find_window "Earlier versions of Hero" >/dev/null || fail "no menu of Hero's versions appeared"
  xdotool key Down Down Return || fail "cannot choose in the menu"
  wait_box "Restore earlier version"
  xdotool key alt+y || fail "cannot press Alt+Y"
  wait_until "$kEffectWait" "the question to close" is_destroyed "$box"
  wait_box Tandrivel # says that Hero was restored
  answer_message

  local game_hero="$root/game-hero"
  mkdir -p "$game_hero"
  cp "$save"/Hero.* "$game_hero/"
  same_folder "$game_hero" "$root/chosen" || fail "Hero's files in the game are not the chosen set"
  [ -f "$save/Hero2.d2s" ] || fail "Hero2 is gone from the game"
  [ "$(hero_sets | wc -l)" -eq 4 ] || fail "no new set of Hero's files: $(hero_sets | tr '\n' ' ')"
  same_folder "$sets/$(hero_sets | tail -n 1)" "$root/game-before" ||
    fail "the newest set is not what Hero's files were before"
  click_exit
  expect_clean_exit
}

# holds_nothing FOLDER: the folder is gone, or empty.
holds_nothing() { [ -z "$(ls -A "$1" 2>/dev/null)" ]; }

# no_switch_record: the backup folder holds no record of a switch of characters.
no_switch_record() { ! compgen -G "$root/program/backup/.tandrivel-switch-*" >/dev/null; }

# A mod with characters of its own: "Own characters" ticked in its menu, its activation takes
# the shared characters out of the game into backup/characters/ and brings its own in from
# backup/mods/<title>/characters/; activating a mod without its own brings the shared ones back.
# Each set stays byte for byte what it was.
scenario_own_characters() {
  local save="$root/game/save" backup="$root/program/backup" game_patch="$root/game/Patch_D2.mpq"
  local shared="$root/program/backup/characters" own="$root/program/backup/mods/Alpha/characters"
  local name title menu
  for title in Alpha Beta; do
    mkdir -p "$root/mods/$title"
    head -c 65536 /dev/urandom >"$root/mods/$title/Patch_D2.mpq"
  done
  for name in Hero.d2s Hero.key Mule.d2s; do head -c 4096 /dev/urandom >"$save/$name"; done
  # Alpha's own characters, one of them of the name of a shared one.
  mkdir -p "$own"
  for name in Hero.d2s Sorc.d2s Sorc.key; do head -c 4096 /dev/urandom >"$own/$name"; done
  cp -r "$save" "$root/shared-before"
  cp -r "$own" "$root/alpha-before"
  cp "$root/original.mpq" "$backup/Patch_D2.mpq"
  preset_settings "$root/game/Game.exe"
  {
    reg_value 'Original Diablo patch' "$backup/Patch_D2.mpq" && echo
    reg_value 'Last patch' 'Original Diablo patch' && echo
    for title in Alpha Beta; do reg_value "$title" "$root/mods/$title/Patch_D2.mpq" && echo; done
  } >>"$regfile"
  start_program

  log "tick \"Own characters\" in Alpha's menu"
  right_click_mod_row 0 # the mods sort as Alpha, Beta, Original Diablo patch
  menu=$(find_window Alpha) || fail "no menu of Alpha appeared"
  xdotool key Down Return || fail "cannot choose in the menu"
  wait_until "$kEffectWait" "the menu to close" is_destroyed "$menu"
  wait_until "$kEffectWait" "Own:Alpha in the settings file" \
    has_line "$kSetsSection" '"Own:Alpha"=dword:00000001'
  same_folder "$save" "$root/shared-before" || fail "ticking a mod that is not active moved characters"
  same_folder "$own" "$root/alpha-before" || fail "ticking moved Alpha's own characters"

  log "activate Alpha"
  click_mod_row 0
  click_activate
  wait_box Tandrivel # Alpha is active
  same_file "$game_patch" "$root/mods/Alpha/Patch_D2.mpq" || fail "the game's patch is not Alpha's"
  same_folder "$save" "$root/alpha-before" || fail "the saves folder does not hold Alpha's own characters"
  same_folder "$shared" "$root/shared-before" ||
    fail "backup/characters does not hold the shared characters as they were"
  holds_nothing "$own" || fail "Alpha's own characters are in its folder as well"
  has_line "$kSetsSection" "$(reg_value 'In game' Alpha)" || fail "\"In game\" does not name Alpha"
  no_switch_record || fail "the record of the switch is left in the backup folder"
  answer_message

  log "activate Beta, which shares the characters"
  click_mod_row 1
  click_activate
  wait_box Tandrivel # Beta is active
  same_file "$game_patch" "$root/mods/Beta/Patch_D2.mpq" || fail "the game's patch is not Beta's"
  same_folder "$save" "$root/shared-before" || fail "the shared characters are not back as they were"
  same_folder "$own" "$root/alpha-before" ||
    fail "Alpha's own characters do not wait in backup/mods/Alpha/characters as they were"
  holds_nothing "$shared" || fail "the shared characters are in backup/characters as well"
  has_line "$kSetsSection" "$(reg_value 'In game' '')" ||
    fail "\"In game\" does not name the shared characters"
  no_switch_record || fail "the record of the switch is left in the backup folder"
  answer_message

  click_exit
  expect_clean_exit
  has_line "$kSetsSection" '"Own:Alpha"=dword:00000001' || fail "Alpha's \"Own:Alpha\" was lost"
}

# run_the_game_once EXE: a program that knows EXE starts the game with "Run Diablo II", which
# closes the program and runs the game once.
run_the_game_once() {
  preset_settings "$1"
  start_program
  click_run_game
  expect_clean_exit
  wait_until "$kEffectWait" "the game to run" game_ran_once
  # A second start would come right behind the first.
  sleep 1
  game_ran_once || fail "the game did not run exactly once: $(cat "$root/game-ran.txt")"
}

# With a desktop opener at hand, a game that is no Windows program is started through it, once.
scenario_launch_opener() {
  local game="$root/game/game.sh"
  printf '#!/bin/sh\necho ran >>"%s"\n' "$root/game-ran.txt" >"$game"
  chmod +x "$game"
  cat >"$root/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$root/opener-args.txt"
case \$1 in
  file://*) exec "\${1#file://}" ;;
  /*) exec "\$1" ;;
esac
exit 1
EOF
  chmod +x "$root/bin/xdg-open"
  run_the_game_once "$game"
  local args
  args=$(cat "$root/opener-args.txt" 2>/dev/null)
  [ "$args" = "file://$game" ] || [ "$args" = "$game" ] ||
    fail "the desktop opener was not asked once to open the game: '$args'"
}

# On a desktop with its real opener (xdg-utils), a Windows game in a Wine prefix is handed to
# wine from the PATH, never to the opener: in the game's folder, with the prefix as WINEPREFIX.
scenario_launch_wine() {
  if ! [ -x /usr/bin/xdg-open ]; then
    echo "SKIP: xdg-open is not installed (Debian: xdg-utils)" >&2
    exit 77
  fi
  local prefix="$root/Wine prefix" folder exe
  folder="$prefix/drive_c/Diablo II"
  exe="$folder/Game.exe"
  mkdir -p "$folder"
  printf 'WINE REGISTRY Version 2\n' >"$prefix/system.reg"
  printf 'MZ a Windows program\n' >"$exe" # not a program of this system
  cat >"$root/bin/wine" <<EOF
#!/bin/sh
printf '%s|%s|%s\n' "\$*" "\$PWD" "\${WINEPREFIX-none}" >>"$root/wine-args.txt"
echo ran >>"$root/game-ran.txt"
EOF
  chmod +x "$root/bin/wine"
  program_path="$root/bin:/usr/bin:/bin"
  run_the_game_once "$exe"
  [ "$(cat "$root/wine-args.txt")" = "$exe|$folder|$prefix" ] ||
    fail "wine was not asked once to run the game in its folder and prefix: '$(cat "$root/wine-args.txt")'"
}

start_xvfb
make_world
case $scenario in
  startup-exit) scenario_startup_exit ;;
  mods) scenario_mods ;;
  saves-launch) scenario_saves_launch ;;
  launch-opener) scenario_launch_opener ;;
  launch-wine) scenario_launch_wine ;;
  history) scenario_history ;;
  own-characters) scenario_own_characters ;;
  *) fail "unknown scenario $scenario" ;;
esac
passed=1
log "passed"
