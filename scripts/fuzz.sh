#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s, or the
# first argument), as many at once as there are CPUs: the readers and writers on our own seeds,
# the test fixtures and, where it exists beside the repository, ../shared/peer-files; the reader
# of a CardDAV server's answers on the answers in fuzz/saat/dav/ and the words of fuzz/dav.dict;
# the sync's merge on the triples of cards in fuzz/saat/abgleich/.
# A fuzzer that fails (a crash, a leak, a timeout, running out of memory, or not starting at all)
# ends the script with status 1; the input that caused it is kept in build/fuzz/funde/, its
# output in build/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
sekunden=${1:-60}
ziele=(vcard csv schreiben dav abgleich)

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DADRESSEN_FUZZ=ON -DADRESSEN_TESTS=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target "${ziele[@]/#/fuzz_}"

austausch=(fuzz/saat tests/austausch/daten)
[ -d ../shared/peer-files ] && austausch+=(../shared/peer-files)
mkdir -p build/fuzz/funde
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

starten() {
  local ziel=$1 saat woerter=()
  if [ "$ziel" = dav ]; then
    saat=(fuzz/saat/dav)
    woerter=(-dict=fuzz/dav.dict)
  elif [ "$ziel" = abgleich ]; then
    saat=(fuzz/saat/abgleich)
  else
    saat=("${austausch[@]}")
  fi
  mkdir -p "build/fuzz/korpus-$ziel"
  build/fuzz/fuzz_$ziel -max_total_time="$sekunden" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="build/fuzz/funde/$ziel-" "${woerter[@]}" \
    "build/fuzz/korpus-$ziel" "${saat[@]}" >"build/fuzz/fuzz_$ziel.log" 2>&1
}

# The fuzzer's own status counts, not the filter's over its output.
fehlgeschlagen=0
auswerten() {
  local ziel=$1 status=$2
  echo "== fuzz_$ziel, $sekunden s =="
  grep -E '^(==[0-9]+==|Done|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY|ERROR)' \
    "build/fuzz/fuzz_$ziel.log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$ziel ist mit Status $status beendet:"
    tail -n 40 "build/fuzz/fuzz_$ziel.log"
    fehlgeschlagen=1
  fi
  if compgen -G "build/fuzz/funde/$ziel-*" >/dev/null; then
    echo "fuzz_$ziel hat Funde in build/fuzz/funde/"
    fehlgeschlagen=1
  fi
}

gleichzeitig=$(nproc)
for ((i = 0; i < ${#ziele[@]}; i += gleichzeitig)); do
  gruppe=("${ziele[@]:i:gleichzeitig}")
  pids=()
  for ziel in "${gruppe[@]}"; do
    starten "$ziel" &
    pids+=($!)
  done
  for j in "${!gruppe[@]}"; do
    status=0
    wait "${pids[j]}" || status=$?
    auswerten "${gruppe[j]}" "$status"
  done
done
exit "$fehlgeschlagen"
