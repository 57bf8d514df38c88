#!/usr/bin/env bash
# Runs a program on an Xvfb display of its own whose X resources ask for the given resolution,
# as a desktop's display settings do: Qt's xcb backend reads Xft.dpi, not the server's -dpi.
# Aufruf: aufloesung.sh <dpi> <programm> [argumente...]
set -euo pipefail
dpi=$1
shift

arbeit=$(mktemp -d)
xvfb=
aufraeumen() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$arbeit"
}
trap aufraeumen EXIT

# -displayfd: the server takes a free display number itself, so parallel runs cannot collide.
# -noreset: otherwise the resources would vanish when xrdb, the only client so far, disconnects.
# The screen is large enough for the window at 144 dpi.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1200x24 \
  3>"$arbeit/anzeige" 2>"$arbeit/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  grep -q . "$arbeit/anzeige" && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q . "$arbeit/anzeige"; then
  echo "Xvfb ist nicht gestartet:" >&2
  cat "$arbeit/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$arbeit/anzeige")"
echo "Xft.dpi: $dpi" | xrdb -merge

# Only the X resource may decide the scaling.
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI \
  QT_SCALE_FACTOR_ROUNDING_POLICY QT_USE_PHYSICAL_DPI WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb ADRESSEN_XFT_DPI=$dpi
status=0
"$@" || status=$?
exit "$status"
