#!/usr/bin/env bash
# Sets up, builds and runs every test, with the real servers they need started and stopped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

peers=$root/tests/peers
started=()
cleanup() {
  local s
  for s in "${started[@]}"; do bash "$peers/$s.sh" stop || true; done
}
trap cleanup EXIT

# Credential store on a private session bus, for the keychain tests.
export KEYRING_DIR=${KEYRING_DIR:-$(mktemp -d /tmp/vev-keyring.XXXXXX)}
eval "$(bash "$peers/keyring.sh" start)" || { echo "test: credential store did not start" >&2; exit 1; }
started+=(keyring)
export VEV_TEST_DBUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
