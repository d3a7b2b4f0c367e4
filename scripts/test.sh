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

# Real WebDAV, FTP and SSH servers on loopback; tests find them through VEV_PEER_* (and skip without).
export PEERS_DIR=${PEERS_DIR:-$(mktemp -d /tmp/vev-peers.XXXXXX)}
chmod 755 "$PEERS_DIR"
peer_env=$(bash "$peers/peers.sh" start) || { echo "test: protocol peers did not start" >&2; exit 1; }
started+=(peers)
eval "$peer_env"

# An optimised build as well, so a warning that only -O3 raises can never break a release build
# unseen (VEV_SKIP_RELEASE_BUILD=1 leaves it out of a local run).
if [ "${VEV_SKIP_RELEASE_BUILD:-0}" != 1 ]; then
  BUILD_TYPE=Release BUILD_DIR="$build-release" bash "$root/scripts/build.sh"
fi

# The watcher tests once more under ThreadSanitizer, in their own build tree (VEV_SKIP_TSAN=1 leaves it out).
# First, so the whole suite's summary is what the run ends with.
if [ "${VEV_SKIP_TSAN:-0}" != 1 ]; then
  bash "$root/scripts/tsan.sh"
fi

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"

