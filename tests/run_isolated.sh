#!/usr/bin/env bash
# Runs one test program with a private HOME and XDG_RUNTIME_DIR, removed afterwards.
# A program that passed but skipped cases (GoogleTest's or Qt Test's skip) exits 77, which CTest
# shows as skipped: a local run never claims what it did not run.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vev-test.XXXXXX") || { echo "run_isolated: mktemp failed" >&2; exit 1; }
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/tmp"
chmod 0700 "$scratch/runtime"
log="$scratch/output.log"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
unset XDG_DATA_HOME LOCALAPPDATA APPDATA
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [ "$rc" -eq 0 ] && grep -Eq '^\[  SKIPPED \] [0-9]+ tests?,|^Totals: .*, [1-9][0-9]* skipped' "$log"; then
  exit 77
fi
exit "$rc"
