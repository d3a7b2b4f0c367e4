#!/usr/bin/env bash
# Builds the watcher tests with ThreadSanitizer in their own tree and runs them; any report fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${TSAN_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEV_TSAN=ON -DVEV_BUILD_BENCH=OFF "$@" ||
  { echo "tsan: configure failed" >&2; exit 1; }
cmake --build "$build" -j"$jobs" --target test_mount_watcher || { echo "tsan: compile failed" >&2; exit 1; }
cd "$build"
ctest --output-on-failure -R '^test_mount_watcher$'
