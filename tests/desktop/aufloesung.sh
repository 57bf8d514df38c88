#!/usr/bin/env bash
# Runs a program on an Xvfb display of its own whose X resources ask for the given resolution,
# as a desktop's display settings do: Qt's xcb backend reads Xft.dpi, not the server's -dpi.
# Aufruf: aufloesung.sh <dpi> <programm> [argumente...]
set -euo pipefail
dpi=$1
shift

arbeit=$(mktemp -d)
xvfb=
verwaltung=
aufraeumen() {
  if [ -n "$verwaltung" ]; then
    kill "$verwaltung" 2>/dev/null || true
    wait "$verwaltung" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$arbeit"
}
trap aufraeumen EXIT

# -displayfd: the server takes a free display number itself, so parallel runs cannot collide.
# -noreset: otherwise the resources would vanish when xrdb, the only client so far, disconnects.
# The screen is large enough for the window at 144 dpi, unless ADRESSEN_BILDSCHIRM asks for
# another size (WIDTHxHEIGHTxDEPTH).
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${ADRESSEN_BILDSCHIRM:-1920x1200x24}" \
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

# ADRESSEN_FENSTERVERWALTUNG set: a window manager frames the windows, and a panel at the bottom
# takes 36 pixels of the screen, as on a desktop.
if [ -n "${ADRESSEN_FENSTERVERWALTUNG:-}" ]; then
  cat >"$arbeit/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>36</bottom><left>0</left><right>0</right></margins>
</openbox_config>
EOF
  HOME="$arbeit" XDG_CACHE_HOME="$arbeit" XDG_CONFIG_HOME="$arbeit" \
    openbox --config-file "$arbeit/rc.xml" >"$arbeit/openbox.log" 2>&1 &
  verwaltung=$!
  for _ in $(seq 100); do
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q CARDINAL && break
    sleep 0.1
  done
  if ! xprop -root _NET_WORKAREA 2>/dev/null | grep -q CARDINAL; then
    echo "Der Fenstermanager ist nicht gestartet:" >&2
    cat "$arbeit/openbox.log" >&2
    exit 1
  fi
fi

# Only the X resource may decide the scaling.
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI \
  QT_SCALE_FACTOR_ROUNDING_POLICY QT_USE_PHYSICAL_DPI WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb ADRESSEN_XFT_DPI=$dpi
status=0
"$@" || status=$?
exit "$status"
