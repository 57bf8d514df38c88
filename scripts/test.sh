#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes the readers, the writers and the reader of a CardDAV
# server's answers for a minute each. Windowed tests run on an Xvfb display started here. The
# tests run a few more at once than there are CPUs, since most of them wait for a server, a lock
# or another process; those that share the display take turns (their RESOURCE_LOCK).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)
testjobs=$((jobs + 2))

lauf() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DADRESSEN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$dir" -j"$testjobs" --output-on-failure --timeout 600
}

echo "== Tests =="
lauf build/test
echo "== Tests unter AddressSanitizer + UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
lauf build/asan -DADRESSEN_SANITIZE=ON
echo "== Fuzzing der Leser und Schreiber (je 60 s) =="
scripts/fuzz.sh 60
echo "Alle Tests bestanden."
