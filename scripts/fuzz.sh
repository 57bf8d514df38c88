#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s, or the
# first argument) on our own seeds, the test fixtures and, where it exists beside the
# repository, ../shared/peer-files. A crash or a broken promise ends with status 1; the input
# that caused it is kept in build/fuzz/funde/.
set -euo pipefail
cd "$(dirname "$0")/.."
sekunden=${1:-60}

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DADRESSEN_FUZZ=ON -DADRESSEN_TESTS=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target fuzz_vcard fuzz_csv fuzz_schreiben

saat=(fuzz/saat tests/austausch/daten)
[ -d ../shared/peer-files ] && saat+=(../shared/peer-files)
mkdir -p build/fuzz/funde
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for ziel in vcard csv schreiben; do
  korpus=build/fuzz/korpus-$ziel
  mkdir -p "$korpus"
  echo "== fuzz_$ziel, $sekunden s =="
  build/fuzz/fuzz_$ziel -max_total_time="$sekunden" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix=build/fuzz/funde/$ziel- \
    "$korpus" "${saat[@]}" 2>&1 | grep -E '^(==[0-9]+==|Done|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY|ERROR)' || true
  if compgen -G "build/fuzz/funde/$ziel-*" >/dev/null; then
    echo "fuzz_$ziel hat Funde in build/fuzz/funde/"
    exit 1
  fi
done
