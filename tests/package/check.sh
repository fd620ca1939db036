#!/usr/bin/env bash
# Checks what a Linux desktop gets of the program: the install tree, the Debian package, where
# an installed and a portable program keep their backups, and the window's class.
#
# usage: check.sh install-tree      CMAKE PACKAGE_BUILD DESKTOP_ID
#        check.sh deb               CMAKE PACKAGE_BUILD DESKTOP_ID
#        check.sh backups-installed CMAKE PACKAGE_BUILD
#        check.sh lintian           CMAKE PACKAGE_BUILD
#        check.sh appstream-net     CMAKE PACKAGE_BUILD DESKTOP_ID
#        check.sh backups-portable  PROGRAM
#        check.sh window-class      PROGRAM DESKTOP_ENTRY
#        check.sh windows-zip       ZIP SOURCE_FOLDER [WINE]
#   PACKAGE_BUILD  a build folder made by `scripts/dev.sh package` (with its .deb)
#   PROGRAM        a program built here (the test build's)
#   ZIP            the Windows download, SOURCE_FOLDER the project's sources
#
# Exit status: 0 passed, 1 failed, 77 a tool is missing (the test counts as skipped).
set -uo pipefail

check=${1:?check}
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../support/run_program.sh
. "$here/../support/run_program.sh"
# shellcheck source=../support/x_server.sh
. "$here/../support/x_server.sh"

# The icon theme's sizes from 16 to 256 pixels, each of which the package brings.
readonly kIconSizes="16 22 24 32 48 64 128 256"

need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed" >&2
      exit 77
    fi
  done
}

root=$(mktemp -d "${TMPDIR:-/tmp}/tandrivel-package.XXXXXX") || exit 1
x_folder=$root
cleanup() {
  stop_program
  stop_xvfb
  chmod -R u+w "$root" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

# install_tree CMAKE BUILD: installs BUILD into $root/stage as a package would, below /usr.
install_tree() {
  DESTDIR="$root/stage" "$1" --install "$2" --prefix /usr >"$root/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$root/install.log")"
}

# The files a package must bring, below /usr, sorted.
expected_files() {
  local id=$1 side
  {
    echo bin/tandrivel
    echo "share/applications/$id.desktop"
    for side in $kIconSizes; do echo "share/icons/hicolor/${side}x$side/apps/$id.png"; done
    echo "share/icons/hicolor/scalable/apps/$id.svg"
    echo share/doc/tandrivel/README.md
    echo share/doc/tandrivel/changelog.gz
    echo share/doc/tandrivel/copyright
    echo share/man/man6/tandrivel.6.gz
    echo "share/metainfo/$id.metainfo.xml"
  } | LC_ALL=C sort
}

# entry_value FILE KEY: the value of KEY in the [Desktop Entry] group.
entry_value() {
  awk -v key="$2" -F= '/^\[/ { inside = ($0 == "[Desktop Entry]"); next }
    inside && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# The program's version, as it says it.
version_of() { "$1" --version | sed -n 's/^tandrivel (Tandrivel) //p'; }

check_install_tree() {
  local cmake=$1 build=$2 id=$3
  need desktop-file-validate appstreamcli file
  install_tree "$cmake" "$build"
  local usr="$root/stage/usr"
  diff <(expected_files "$id") <(cd "$usr" && find . -type f -printf '%P\n' | LC_ALL=C sort) \
    >"$root/diff" || fail "the install tree is not as expected (< missing, > extra):
$(cat "$root/diff")"
  local loose
  loose=$(find "$root/stage" -type l -o -type f -perm /022)
  [ -z "$loose" ] || fail "links, or files open to writing by others: $loose"
  [ -x "$usr/bin/tandrivel" ] || fail "the program is not executable"
  local version
  version=$(version_of "$usr/bin/tandrivel")
  [ -n "$version" ] || fail "the installed program tells no version"

  local side
  for side in $kIconSizes; do
    file -b "$usr/share/icons/hicolor/${side}x$side/apps/$id.png" |
      grep -q "^PNG image data, $side x $side," || fail "the ${side}x$side icon is $(file -b \
        "$usr/share/icons/hicolor/${side}x$side/apps/$id.png")"
  done
  grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$id.svg" ||
    fail "the scalable icon is no SVG"

  local entry="$usr/share/applications/$id.desktop"
  desktop-file-validate "$entry" >"$root/validate" 2>&1 ||
    fail "desktop-file-validate: $(cat "$root/validate")"
  # Hints are advice (two main categories are meant); warnings and errors are not.
  ! grep -Eq '(error|warning):' "$root/validate" ||
    fail "desktop-file-validate: $(cat "$root/validate")"
  local key want
  for key in Type=Application Exec=tandrivel TryExec=tandrivel "Icon=$id" \
    'Categories=Game;Utility;' Terminal=false; do
    want=${key#*=}
    [ "$(entry_value "$entry" "${key%%=*}")" = "$want" ] ||
      fail "the desktop entry's ${key%%=*} is '$(entry_value "$entry" "${key%%=*}")', not '$want'"
  done
  [ -n "$(entry_value "$entry" StartupWMClass)" ] || fail "the desktop entry has no StartupWMClass"

  local metainfo="$usr/share/metainfo/$id.metainfo.xml"
  appstreamcli validate --no-net "$metainfo" >"$root/validate" 2>&1 ||
    fail "appstreamcli validate: $(cat "$root/validate")"
  grep -Fq "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
  grep -Fq "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  grep -Fq "<project_license>MIT</project_license>" "$metainfo" ||
    fail "the metainfo does not give the MIT licence"
  ! grep -Fq "example.com" "$metainfo" || fail "the metainfo names an address that cannot resolve"
  grep -Fq "<release version=\"$version\"" "$metainfo" ||
    fail "the metainfo has no release $version, the program's version"

  local man="$root/tandrivel.6"
  gzip -dc "$usr/share/man/man6/tandrivel.6.gz" >"$man" || fail "the manual page is no gzip file"
  grep -q '^\.TH TANDRIVEL "6"' "$man" ||
    fail "the manual page is not in section 6: $(head -n 3 "$man")"
  grep -q '^tandrivel \\- ' "$man" || fail "the manual page's NAME line is missing"
  grep -Fq "Tandrivel $version" "$man" || fail "the manual page does not tell version $version"
  local text
  for text in '\-\-help' '\-\-version' '.local/share/Kelvasto/Orrikan/backup' 'Orrikan.reg'; do
    grep -Fq -- "$text" "$man" || fail "the manual page does not tell $text"
  done
  grep -Fq 'tandrivel.portable' "$man" || fail "the manual page does not tell a portable copy"

  local doc="$usr/share/doc/tandrivel"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright" || fail "the copyright file is not machine-readable"
  grep -Fq 'Copyright: 2026 Kelvasto' "$doc/copyright" || fail "the copyright file names nobody"
  ! grep -Fq "example.com" "$doc/copyright" || fail "the copyright file names an address that cannot resolve"
  local licence_text
  # The text of the licence is the paragraph after the second "License: Expat", the first one
  # being the licence of the files.
  licence_text=$(awk '/^License: Expat$/ { n++; next } n == 2' "$doc/copyright" |
    sed 's/^ //; s/^\.$//')
  [ "$licence_text" = "$(sed -n '5,$p' "$here/../../LICENSE")" ] ||
    fail "the copyright file's licence is not the LICENSE file's"
  gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^tandrivel ($version) " ||
    fail "the changelog does not begin with version $version"
  echo "passed"
}

check_deb() {
  local cmake=$1 build=$2 id=$3
  need dpkg-deb file
  local debs=("$build"/tandrivel_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
    fail "not one package in $build: ${debs[*]} (run: bash scripts/dev.sh package)"
  local deb=${debs[0]}
  install_tree "$cmake" "$build"
  local version
  version=$(version_of "$root/stage/usr/bin/tandrivel")

  local field want
  for field in "Package=tandrivel" "Version=$version" "Architecture=$(dpkg --print-architecture)" \
    "Section=utils"; do
    want=${field#*=}
    [ "$(dpkg-deb -f "$deb" "${field%%=*}")" = "$want" ] ||
      fail "the package's ${field%%=*} is '$(dpkg-deb -f "$deb" "${field%%=*}")', not '$want'"
  done
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"
  [ "$(basename "$deb")" = "tandrivel_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "the package file is named $(basename "$deb")"

  # Found by dpkg-shlibdeps from the libraries the program links, plus the toolkit's window
  # system plugins, which it loads at run time.
  local depends package
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
      fail "the package does not depend on $package: $depends"
  done
  [[ $depends != *asan* && $depends != *ubsan* && $depends != *-dev* ]] ||
    fail "the package depends on build tools: $depends"

  # The same files as the install tree, owned by root, none open to writing by others.
  dpkg-deb -c "$deb" >"$root/contents" || fail "dpkg-deb cannot list $deb"
  diff <(expected_files "$id" | sed 's|^|./usr/|') \
    <(awk '$1 ~ /^-/ { print $6 }' "$root/contents" | LC_ALL=C sort) >"$root/diff" ||
    fail "the package's files are not the install tree's (< missing, > extra):
$(cat "$root/diff")"
  ! awk '$2 != "root/root" || $1 ~ /^l/ || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' \
    "$root/contents" | grep -q . || fail "entries of the package with other owners or modes:
$(awk '$2 != "root/root" || $1 ~ /^l/ || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' \
      "$root/contents")"
  grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/tandrivel$' "$root/contents" ||
    fail "the program is not rwxr-xr-x in the package"

  # The program in the package is stripped, finds every library it needs and runs.
  dpkg-deb -x "$deb" "$root/unpacked" || fail "dpkg-deb cannot unpack $deb"
  local program="$root/unpacked/usr/bin/tandrivel"
  file -b "$program" | grep -q 'ELF.*, stripped' || fail "the program is $(file -b "$program")"
  ! ldd "$program" | grep -q 'not found' ||
    fail "libraries missing: $(ldd "$program" | grep 'not found')"
  [ "$(env -i "$program" --version)" = "tandrivel (Tandrivel) $version" ] ||
    fail "the packaged program's --version says $(env -i "$program" --version 2>&1)"
  echo "passed"
}

# run_until_backups PROGRAM DIR FOLDER WRONG ENV...: runs PROGRAM from DIR with ENV until it has
# made the backup tree in FOLDER; fails when it makes one in WRONG.
run_until_backups() {
  local program=$1 dir=$2 folder=$3 wrong=$4
  shift 4
  mkdir -p "$root/runtime" && chmod 700 "$root/runtime"
  program_env=("XDG_RUNTIME_DIR=$root/runtime" "$@")
  [ -n "${ASAN_OPTIONS:-}" ] && program_env+=("ASAN_OPTIONS=$ASAN_OPTIONS")
  start_program "$dir" "$program"
  wait_for_folder "$folder/backup/save" "$wrong/backup"
  stop_program
}

# An installed program, run from a folder nobody may write to, keeps its backups in the user's
# data folder: $XDG_DATA_HOME when set, else ~/.local/share. Nothing appears beside it.
check_backups_installed() {
  local cmake=$1 build=$2
  install_tree "$cmake" "$build"
  chmod -R a-w "$root/stage"
  local program="$root/stage/usr/bin/tandrivel" before
  before=$(cd "$root/stage" && find . -printf '%p %s %m\n' | LC_ALL=C sort)
  mkdir -p "$root/work" "$root/home"

  run_until_backups "$program" "$root/work" "$root/data/Kelvasto/Orrikan" "$root/stage/usr/bin" \
    "HOME=$root/home" "XDG_CONFIG_HOME=$root/config" "XDG_DATA_HOME=$root/data"
  [ ! -e "$root/home/.local" ] || fail "with XDG_DATA_HOME set, ~/.local was made"
  echo "-- backups in \$XDG_DATA_HOME/Kelvasto/Orrikan"

  run_until_backups "$program" "$root/work" "$root/home/.local/share/Kelvasto/Orrikan" \
    "$root/stage/usr/bin" "HOME=$root/home" "XDG_CONFIG_HOME=$root/config"
  echo "-- backups in ~/.local/share/Kelvasto/Orrikan"

  local after
  after=$(cd "$root/stage" && find . -printf '%p %s %m\n' | LC_ALL=C sort)
  [ "$after" = "$before" ] || fail "the program changed its own folder (< before, > after):
$(diff <(echo "$before") <(echo "$after"))"
  [ -z "$(ls -A "$root/work")" ] ||
    fail "the program wrote into its working folder: $(ls -A "$root/work")"
  echo "passed"
}

# A copy of the program with the marker file or a backup folder beside it is portable: it keeps
# its backups beside itself and leaves the data folder alone. A copy with neither is installed.
check_backups_portable() {
  local program=$1 beside
  for beside in marker backup-folder; do
    rm -rf "$root/program" "$root/home" "$root/work" "$root/data" "$root/config"
    mkdir -p "$root/program" "$root/home" "$root/work"
    cp "$program" "$root/program/tandrivel" || fail "cannot copy $program"
    case $beside in
      marker) : >"$root/program/tandrivel.portable" ;;
      backup-folder) mkdir "$root/program/backup" ;;
    esac
    run_until_backups "$root/program/tandrivel" "$root/work" "$root/program" \
      "$root/data/Kelvasto/Orrikan" "HOME=$root/home" "XDG_CONFIG_HOME=$root/config" \
      "XDG_DATA_HOME=$root/data"
    [ ! -e "$root/data" ] && [ ! -e "$root/home/.local" ] ||
      fail "the portable program ($beside) made a data folder:
$(find "$root/data" "$root/home/.local" 2>/dev/null)"
    echo "-- portable with a $beside beside it"
  done

  rm -rf "$root/program" "$root/data"
  mkdir -p "$root/program"
  cp "$program" "$root/program/tandrivel" || fail "cannot copy $program"
  run_until_backups "$root/program/tandrivel" "$root/work" "$root/data/Kelvasto/Orrikan" \
    "$root/program" "HOME=$root/home" "XDG_CONFIG_HOME=$root/config" "XDG_DATA_HOME=$root/data"
  echo "-- installed with nothing beside it"
  echo "passed"
}

# lintian, as pedantic as it gets, finds no error and no warning in the package. (Its notes and
# pedantic remarks are shown; they are advice.)
check_lintian() {
  local build=$2
  need lintian
  local debs=("$build"/tandrivel_*.deb)
  [ -f "${debs[0]}" ] || fail "no package in $build (run: bash scripts/dev.sh package)"
  # lintian refuses to run as root unless told that it may.
  lintian --pedantic --allow-root --display-info --tag-display-limit 0 "${debs[0]}" \
    >"$root/lintian" 2>&1
  cat "$root/lintian"
  ! grep -Eq '^[EW]: ' "$root/lintian" || fail "lintian reports errors or warnings"
  echo "passed"
}

# The metainfo validates with appstreamcli's network checks too (the addresses it names are
# fetched). Where there is no network they cannot run: the check says so and is skipped.
check_appstream_net() {
  local cmake=$1 build=$2 id=$3
  need appstreamcli getent
  if ! getent hosts www.debian.org >/dev/null 2>&1; then
    echo "SKIP: no network here, so appstreamcli's network checks cannot run" >&2
    exit 77
  fi
  install_tree "$cmake" "$build"
  appstreamcli validate "$root/stage/usr/share/metainfo/$id.metainfo.xml" >"$root/validate" 2>&1 ||
    fail "appstreamcli validate (with network checks): $(cat "$root/validate")"
  echo "passed"
}

# The Windows download holds the program, LICENSE.txt and README.txt, the two texts with Windows
# line ends; the licence is the project's; the program runs (under WINE, when given).
check_windows_zip() {
  local zip=$1 source=$2 wine=${3:-}
  need python3
  [ -f "$zip" ] || fail "there is no $zip"
  [[ $(basename "$zip") =~ ^tandrivel-[0-9]+\.[0-9]+-windows\.zip$ ]] ||
    fail "the download is named $(basename "$zip")"
  mkdir -p "$root/zip"
  python3 - "$zip" "$root/zip" >"$root/names" <<'PY' || fail "the zip cannot be read"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in sorted(z.namelist()):
        print(name)
    z.extractall(sys.argv[2])
PY
  [ "$(cat "$root/names")" = "$(printf '%s\n' LICENSE.txt README.txt tandrivel.exe)" ] ||
    fail "the zip holds: $(cat "$root/names")"
  local text
  for text in LICENSE.txt README.txt; do
    [ "$(grep -c $'\r$' "$root/zip/$text")" -eq "$(wc -l <"$root/zip/$text")" ] ||
      fail "$text has lines without Windows line ends"
  done
  [ "$(tr -d '\r' <"$root/zip/LICENSE.txt")" = "$(cat "$source/LICENSE")" ] ||
    fail "LICENSE.txt is not the project's LICENSE"
  for text in 'HKEY_CURRENT_USER\Software\Kelvasto\Orrikan' '%LOCALAPPDATA%\Kelvasto\Orrikan\backup' \
    'backup' 'MIT' 'Saved Games\Diablo II' 'closes Tandrivel' 'Close the game first' \
    'Auto backup on Mod Activate' 'Shift+F10' 'Tab goes through' 'was not found'; do
    grep -Fq "$text" "$root/zip/README.txt" || fail "README.txt does not tell $text"
  done
  # Its title is underlined as long as it is.
  local title underline
  title=$(sed -n '1{s/\r$//;p}' "$root/zip/README.txt")
  underline=$(sed -n '2{s/\r$//;p}' "$root/zip/README.txt")
  [[ $underline =~ ^=+$ ]] && [ ${#underline} -eq ${#title} ] ||
    fail "README.txt's title '$title' is underlined with '$underline'"
  head -c 2 "$root/zip/tandrivel.exe" | grep -q '^MZ' || fail "tandrivel.exe is no Windows program"
  if [ -n "$wine" ]; then
    local version
    version=$("$wine" "$root/zip/tandrivel.exe" --version 2>/dev/null | tr -d '\r')
    [[ $version =~ ^tandrivel\ \(Tandrivel\)\ [0-9]+\.[0-9]+$ ]] ||
      fail "the zip's tandrivel.exe --version says '$version'"
  fi
  echo "passed"
}

# An X11 desktop matches a window with its desktop entry by the window's class, which the entry
# names as StartupWMClass. (On Wayland the toolkit hands over the desktop file name instead.)
check_window_class() {
  local program=$1 entry=$2
  need Xvfb xdotool xprop
  local want_class
  want_class=$(entry_value "$entry" StartupWMClass)
  [ -n "$want_class" ] || fail "$entry has no StartupWMClass"
  start_xvfb
  mkdir -p "$root/program" "$root/home"
  cp "$program" "$root/program/tandrivel" || fail "cannot copy $program"
  program_env=("DISPLAY=$DISPLAY" "QT_QPA_PLATFORM=xcb" "HOME=$root/home"
    "XDG_CONFIG_HOME=$root/config" "XDG_DATA_HOME=$root/data")
  [ -n "${ASAN_OPTIONS:-}" ] && program_env+=("ASAN_OPTIONS=$ASAN_OPTIONS")
  program_env+=("LSAN_OPTIONS=suppressions=$here/../e2e/lsan.supp")
  start_program "$root/program" ./tandrivel
  local window
  window=$(find_window 'Tandrivel v3.0') || fail "the main window did not appear"
  local wm_class
  wm_class=$(xprop -id "$window" WM_CLASS) || fail "xprop cannot read the window"
  # WM_CLASS(STRING) = "instance", "class"
  [[ $wm_class =~ \"([^\"]*)\",\ \"([^\"]*)\" ]] || fail "the window has no class: $wm_class"
  [ "${BASH_REMATCH[2]}" = "$want_class" ] ||
    fail "the window's class is '${BASH_REMATCH[2]}', StartupWMClass is '$want_class'"
  # The toolkit may hand the icon over just after the window appears.
  local tries=$((kWindowWait * 10))
  until xprop -id "$window" _NET_WM_ICON | grep -q 'Icon ('; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "the window shows no icon"
    sleep 0.1
  done
  echo "passed"
}

case $check in
  install-tree) check_install_tree "$@" ;;
  deb) check_deb "$@" ;;
  backups-installed) check_backups_installed "$@" ;;
  backups-portable) check_backups_portable "$@" ;;
  window-class) check_window_class "$@" ;;
  lintian) check_lintian "$@" ;;
  appstream-net) check_appstream_net "$@" ;;
  windows-zip) check_windows_zip "$@" ;;
  *) fail "unknown check $check" ;;
esac
