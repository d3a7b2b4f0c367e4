#!/usr/bin/env bash
# Configures and builds the launcher's Windows branch with mingw-w64 into a temporary folder.
set -euo pipefail
source_dir=$1
build=$(mktemp -d "${TMPDIR:-/tmp}/launcher-win.XXXXXX")
trap 'rm -rf "$build"' EXIT
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/mingw_toolchain.cmake"
cmake --build "$build"
# The result is a Windows GUI program with its icon and version resources.
exe="$build/vev-zozod.exe"
test -s "$exe"
headers=$(x86_64-w64-mingw32-objdump -p -h "$exe")
grep -q "Subsystem.*(Windows GUI)" <<<"$headers"
grep -q "\.rsrc" <<<"$headers"
wide=$(x86_64-w64-mingw32-strings -el "$exe")
for text in "Vev Zuzi" "vev-zuzi" "launcher.exe" "1.5.1"; do
  grep -qF "$text" <<<"$wide" || { echo "version resource lacks $text" >&2; exit 1; }
done
echo "windows launcher built: $(stat -c %s "$exe") bytes"
