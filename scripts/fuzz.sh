#!/usr/bin/env bash
# Builds the fuzz configuration with clang (libFuzzer, ASan, UBSan) and runs every fuzz target for
# N seconds on its seed corpus, several at once. Exit 77 (skipped) when clang or its fuzzing runtime
# is missing; 1 when a target found a crash, leak, hang or sanitizer report.
#   scripts/fuzz.sh [--seconds N] [--build-dir DIR] [--jobs J] [target ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=600
build=$root/build-fuzz
jobs=$(nproc)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz: clang not found (scripts/packages.txt lists it); skipped"; exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>"$probe/err"; then
  echo "fuzz: clang cannot link libFuzzer with the sanitizers (libclang-rt missing?); skipped"; cat "$probe/err"; exit 77
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; echo "fuzz: configure failed" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" >"$build.build.log" 2>&1 ||
  { tail -n 60 "$build.build.log"; echo "fuzz: build failed" >&2; exit 1; }

if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
work=$build/runs
rm -rf "$work"; mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local seeds=$root/tests/fuzz/corpus/${name#fuzz_}
  [ -d "$seeds" ] || seeds=$dir/corpus
  # New inputs go to the run's own corpus; the seeds in the tree stay as they are.
  "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$seeds" >"$dir/log" 2>&1
  echo $? >"$dir/rc"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true

failed=0
printf '%-24s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
  dir=$work/$name rc=$(cat "$work/$name/rc" 2>/dev/null || echo 1)
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -n 1)
  if [ "$rc" = 0 ]; then result=ok; else result="FOUND (see $dir/log, $dir/artifacts)"; failed=1; fi
  printf '%-24s %14s  %s\n' "$name" "${execs:-?}" "$result"
done
if [ "$failed" != 0 ]; then
  for name in "${targets[@]}"; do
    [ "$(cat "$work/$name/rc" 2>/dev/null || echo 1)" = 0 ] || { echo "== $name"; tail -n 40 "$work/$name/log"; }
  done
  exit 1
fi
