#!/usr/bin/env bash
# Builds the program and starts it in run/, beside a demo Adressen.db (created when missing).
#   scripts/run.sh             opens the window on this display
#   scripts/run.sh --headless  starts it under Xvfb and saves run/bildschirmfoto.png
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DADRESSEN_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null

mkdir -p run
if [ ! -e run/Adressen.db ]; then
  rm -f run/Adressen.db.neu
  sqlite3 -bail run/Adressen.db.neu < data/demo.sql
  mv run/Adressen.db.neu run/Adressen.db
  echo "Demo-Datenbank angelegt: run/Adressen.db"
fi

if [ "${1:-}" = "--headless" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    (cd run && exec ../build/release/adressen) & programm=$!
    build/release/adressen-bildschirmfoto run/bildschirmfoto.png 3000
    kill $programm
    wait $programm 2>/dev/null || true'
  echo "Bildschirmfoto gespeichert: run/bildschirmfoto.png"
  exit 0
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Kein Bildschirm gefunden (DISPLAY ist leer); ohne Bildschirm startet 'scripts/run.sh --headless' das Fenster unter Xvfb und speichert run/bildschirmfoto.png." >&2
  exit 2
fi
cd run
exec ../build/release/adressen
