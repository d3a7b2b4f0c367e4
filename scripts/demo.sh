#!/usr/bin/env bash
# Starts Vev Zozod signed in to a sample drive served by the fake Graph + identity server of the
# tests, in a throw-away HOME. The server is stopped by its PID when the program ends.
#
#   ./scripts/demo.sh [--no-build] [--server-only] [--webdav] [-- program arguments]
#
# --no-build     use the build as it is (BUILD_DIR, default build/)
# --server-only  no window: print the server's addresses and the demo HOME as key=value lines,
#                then "ready", and serve until SIGINT or SIGTERM
# --webdav       also serve the demo drive as the local WebDAV drive (tests/bin/webdav_drive_server)
#                on a free loopback port and print its address (webdav=http://127.0.0.1:PORT/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}

do_build=1
server_only=0
webdav=0
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) do_build=0 ;;
    --server-only) server_only=1 ;;
    --webdav) webdav=1 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,12s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) break ;;
  esac
  shift
done

launcher=$build/bin/vev-zozod
server=$build/tests/bin/fake_graph_server
drive=$build/tests/bin/webdav_drive_server
if [ "$do_build" -eq 1 ]; then
  if [ -f "$build/build.ninja" ]; then
    cmake --build "$build" -j"$(nproc)" --target vev-zozod app cloud_engine bridge_engine fake_graph_server webdav_drive_server ||
      { echo "demo: build failed" >&2; exit 1; }
  else
    bash "$root/scripts/setup.sh"
    BUILD_DIR=$build bash "$root/scripts/build.sh"
  fi
fi
[ -x "$server" ] || { echo "demo: $server is missing (a build with VEV_BUILD_TESTS=ON makes it)" >&2; exit 1; }
[ "$webdav" -eq 0 ] || [ -x "$drive" ] || { echo "demo: $drive is missing (a build with VEV_BUILD_TESTS=ON makes it)" >&2; exit 1; }
[ "$server_only" -eq 1 ] || [ -x "$launcher" ] || { echo "demo: $launcher is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vev-demo.XXXXXX")
server_pid=
drive_pid=
cleanup() {
  if [ -n "$drive_pid" ]; then
    kill -TERM "$drive_pid" 2>/dev/null || true
    wait "$drive_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The token the fake accepts from the start; its identity endpoint refreshes with its own refresh
# token, so the set below keeps working after the access token's hour.
access_token=demo-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
refresh_token=fake-refresh-token

"$server" --demo --token "$access_token" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
port=
for _ in $(seq 200); do
  port=$(sed -n 's/^port=//p' "$work/server.out")
  [ -n "$port" ] && grep -q '^second_port=' "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || { echo "demo: the fake server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
  sleep 0.05
done
[ -n "$port" ] || { echo "demo: the fake server printed no port" >&2; exit 1; }
origin=http://127.0.0.1:$port

# A signed-in token set as the engine writes it, owner-only like its own.
home=$work/home
config=$home/.config/rer-uduru
(umask 077 && mkdir -p "$config" && cat >"$config/onedrive_token.json" <<EOF
{
  "token_type": "Bearer",
  "scope": "Files.Read Files.ReadWrite Files.Read.All Files.ReadWrite.All offline_access",
  "expires_in": 3600,
  "access_token": "$access_token",
  "refresh_token": "$refresh_token",
  "expires_at": $(( $(date +%s) + 3600 - 60 ))
}
EOF
)

# The local WebDAV drive over the demo drive, as the program would serve it, on a free port.
webdav_line=
if [ "$webdav" -eq 1 ]; then
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
    VEV_GRAPH_ROOT="$origin" VEV_LOGIN_ROOT="$origin/" "$drive" --port 0 >"$work/drive.out" 2>"$work/drive.log" &
  drive_pid=$!
  drive_port=
  for _ in $(seq 200); do
    drive_port=$(sed -n 's/^PORT //p' "$work/drive.out")
    [ -n "$drive_port" ] && break
    kill -0 "$drive_pid" 2>/dev/null || { echo "demo: the WebDAV drive did not start:" >&2; cat "$work/drive.log" >&2; exit 1; }
    sleep 0.05
  done
  [ -n "$drive_port" ] || { echo "demo: the WebDAV drive printed no port" >&2; exit 1; }
  webdav_line="webdav=http://127.0.0.1:$drive_port/"
  [ "$server_only" -eq 1 ] || echo "WebDAV drive: http://127.0.0.1:$drive_port/ (dav://127.0.0.1:$drive_port/)"
fi

if [ "$server_only" -eq 1 ]; then
  trap 'exit 0' INT TERM
  [ -z "$webdav_line" ] || printf '%s\n' "$webdav_line"
  printf 'server_pid=%s\nport=%s\nhome=%s\nVEV_GRAPH_ROOT=%s\nVEV_LOGIN_ROOT=%s/\nready\n' \
    "$server_pid" "$port" "$home" "$origin" "$origin"
  wait "$server_pid" || true
  server_pid=
  exit 0
fi

# The X authority file stays reachable under the new HOME. A private runtime folder keeps the
# demo apart from a running copy's single-instance lock. The session bus is left out so that the
# credential store never sees the demo's refresh token: the program keeps it in the token file,
# and the user's own stored sign-in stays untouched.
display_env=()
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then display_env+=("XAUTHORITY=$HOME/.Xauthority"); fi
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  display_env+=("WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY")
fi
(umask 077 && mkdir -p "$work/run")

status=0
env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME "${display_env[@]}" HOME="$home" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
  VEV_GRAPH_ROOT="$origin" VEV_LOGIN_ROOT="$origin/" "$launcher" "$@" || status=$?
exit "$status"
