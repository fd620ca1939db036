#!/usr/bin/env bash
# prefix.sh start|stop PREFIX WINE64
#   start: makes the Wine prefix PREFIX when it is not there yet, then starts a Wine server for it
#          that stays until "stop".
#   stop:  ends that server.
# WINEDEBUG and WINEDLLOVERRIDES come from the caller (the tests' environment).
set -euo pipefail

step=$1
export WINEPREFIX=$2
# Names what a prefix was made with: a prefix made by an older set-up (without the fonts or the
# null graphics driver, where windows cannot be made without a display) is made again.
made=$WINEPREFIX/.made-fonts-null-driver
wine=$3
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver
log=$WINEPREFIX.log

case "$step" in
  start)
    fresh=false
    if [ ! -f "$made" ]; then
      fresh=true
      rm -rf "$WINEPREFIX"
      mkdir -p "$WINEPREFIX"
    fi
    # -p: the server stays after the last program ends, and with it Wine's own services
    # (services.exe, rpcss.exe, ...). They are started here, with their output going to the log:
    # started by a test, they would keep that test's output open and CTest would wait for them.
    # A server left by an earlier run that was cut short may be one that ends on its own, after
    # which the next test would start the services itself: it goes first.
    "$server" -k </dev/null >>"$log" 2>&1 || true
    "$server" -p </dev/null >>"$log" 2>&1
    if $fresh; then
      echo "Making the Wine prefix $WINEPREFIX (log: $log)"
      if ! timeout 200 "$wine" wineboot --init </dev/null >>"$log" 2>&1; then
        echo "wineboot failed:" >&2
        cat "$log" >&2
        exit 1
      fi
      # Windows' fonts of the window ("MS Sans Serif", "Small Fonts", Tahoma): Debian's Wine
      # ships them (fonts-wine) but does not look for them where they are.
      if [ -d /usr/share/wine/fonts ]; then
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
      fi
      # Windows without an X display: the "null" graphics driver. Wine's desktop and services
      # came up with the default driver, so they start again.
      timeout 100 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
        </dev/null >>"$log" 2>&1
      "$server" -k </dev/null >>"$log" 2>&1 || true
      "$server" -p </dev/null >>"$log" 2>&1
      timeout 100 "$wine" wineboot </dev/null >>"$log" 2>&1
      touch "$made"
    else
      timeout 100 "$wine" wineboot </dev/null >>"$log" 2>&1
    fi
    # Wine's desktop, which the first program to make a window would start otherwise: it would
    # keep that test's output open, and CTest would wait for it until the desktop ends.
    "$wine" explorer.exe /desktop </dev/null >>"$log" 2>&1 &
    echo "Wine server, services and desktop running for $WINEPREFIX"
    ;;
  stop)
    "$server" -k </dev/null >>"$log" 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX WINE64" >&2
    exit 2
    ;;
esac
