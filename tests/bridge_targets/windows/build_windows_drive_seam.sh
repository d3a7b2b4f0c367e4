#!/usr/bin/env bash
# Cross-compiles the disk scan's kernel32 seam with mingw-w64 into a temporary folder.
set -euo pipefail
source_dir=$1
toolchain=$(cd "$source_dir/../../../launcher/windows" && pwd)/mingw_toolchain.cmake
build=$(mktemp -d "${TMPDIR:-/tmp}/disk-seam-win.XXXXXX")
trap 'rm -rf "$build"' EXIT
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain"
cmake --build "$build"
exe="$build/drive-probe.exe"
test -s "$exe"
imports=$(x86_64-w64-mingw32-objdump -p "$exe")
for fn in GetLogicalDrives GetDriveTypeW GetVolumeInformationW GetDiskFreeSpaceExW; do
  grep -q "$fn" <<<"$imports" || { echo "drive probe does not import $fn" >&2; exit 1; }
done
echo "windows drive seam built: $(stat -c %s "$exe") bytes"
