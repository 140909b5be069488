#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them one
# after another, each for a bounded time (default 60 seconds), starting from
# its committed corpus in fuzz/corpus/<target>/. What a run learns goes to
# fuzz-out/<target>/corpus, faults to fuzz-out/<target>/.
# Usage: scripts/fuzz.sh [seconds] [target...]   (no target: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do
    t=$(basename "$f" .cpp)
    [ "$t" = fuzz_support ] || targets+=("${t#fuzz_}")
  done
fi
command -v clang++ >/dev/null || { echo "fuzz.sh needs clang (Debian: apt-get install clang)"; exit 2; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -DKESTRUM_FUZZ=ON -DKESTRUM_TESTS=OFF "${launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2 --target $(printf 'fuzz_%s ' "${targets[@]}")
status=0
for t in "${targets[@]}"; do
  out="fuzz-out/$t"
  mkdir -p "$out/corpus"
  echo "== fuzz_$t for ${seconds}s"
  if ! (cd "$out" && ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" \
       ../../build-fuzz/fuzz/fuzz_$t corpus ../../fuzz/corpus/$t -max_total_time="$seconds" \
       -max_len=65536 -timeout=20 -rss_limit_mb=2048 -artifact_prefix=./ -print_final_stats=1 \
       >log.txt 2>&1); then
    echo "fuzz_$t FOUND A PROBLEM: see $out/log.txt"
    tail -n 30 "$out/log.txt"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|Done" "$out/log.txt" | tail -n 3
  fi
done
exit $status
