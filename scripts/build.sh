#!/usr/bin/env bash
# Configures and builds into build/ (set BUILD_DIR to build elsewhere).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" ||
  { echo "build: configure failed" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" || { echo "build: compile failed" >&2; exit 1; }
