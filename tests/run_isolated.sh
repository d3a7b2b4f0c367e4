#!/usr/bin/env bash
# Runs one test program with a private HOME and XDG_RUNTIME_DIR, removed afterwards.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vev-test.XXXXXX") || { echo "run_isolated: mktemp failed" >&2; exit 1; }
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/tmp"
chmod 0700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
unset XDG_DATA_HOME LOCALAPPDATA APPDATA
"$@"
