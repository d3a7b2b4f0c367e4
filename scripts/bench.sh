#!/usr/bin/env bash
# Prints one table of the performance bars, each figure measured on loopback against the fake Graph
# server beside its reference (curl on the same transfer or pages, a bare Qt table or window) in the
# same run, runs interleaved, medians shown.
#   scripts/bench.sh [--tiny] [--runs N] [--build DIR]
# --tiny shrinks every size (the CI smoke run); the full table takes a few minutes.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VEV_BUILD_DIR:-$root/build}
tiny=0
runs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tiny) tiny=1 ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "usage: scripts/bench.sh [--tiny] [--runs N] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done
if [ "$tiny" = 1 ]; then
  transfer_bytes=$((6 * 1024 * 1024)); list_items=1200; table_rows=300; runs=${runs:-1}
  backup_small=20; backup_large=80; cross_files=20; cross_bytes=$((64 * 1024))
else
  transfer_bytes=$((1024 * 1024 * 1024)); list_items=10000; table_rows=10000; runs=${runs:-5}
  backup_small=2000; backup_large=8000; cross_files=200; cross_bytes=$((1024 * 1024))
fi

# Measures of well under a second swing most on a shared machine: they get more runs.
short_runs=$((runs * 5))
drive_runs=$((runs * 3))

bin=$build/bench/bin
for program in bench_fake_server bench_engine bench_table bench_bare_window bench_paint_probe.so; do
  [ -e "$bin/$program" ] || { echo "bench: $bin/$program is missing; build the bench_programs target" >&2; exit 1; }
done
launcher=$build/bin/vev-zozod
[ -x "$launcher" ] || { echo "bench: $launcher is missing" >&2; exit 1; }
for tool in curl jq awk; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 1; }
done

# Everything the runs write stays in a scratch folder; the real home is never touched.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vev-bench.XXXXXX")
server_pid=""
peers_dir=""
drive_pid=""
cleanup() {
  if [ -n "$drive_pid" ]; then kill "$drive_pid" 2>/dev/null || true; wait "$drive_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$peers_dir" ]; then PEERS_DIR=$peers_dir bash "$root/tests/peers/peers.sh" stop 2>/dev/null || true; rm -rf "$peers_dir"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/tmp" "$scratch/dl"
chmod 0700 "$scratch/runtime"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime TMPDIR=$scratch/tmp
# No desktop credential store: start-up must not wait for one that is not there.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
export QT_QPA_PLATFORM=offscreen

token=bench-token
export VEV_BENCH_TOKEN=$token
big=/bench_big.bin
list_folder=/bench_list
"$bin/bench_fake_server" --token "$token" --page-size 500 --kept-body-limit 65536 \
  --files "$list_folder" "$list_items" --files /backup_small "$backup_small" --files /backup_large "$backup_large" --file-of-size "$big" "$transfer_bytes" \
  --files-of-size /bench_cross "$cross_files" "$cross_bytes" >"$scratch/server.out" 2>"$scratch/server.err" &
server_pid=$!
for _ in $(seq 1 200); do
  grep -q '^second_port=' "$scratch/server.out" 2>/dev/null && break
  sleep 0.05
done
port=$(sed -n 's/^port=//p' "$scratch/server.out")
[ -n "$port" ] || { echo "bench: the fake server did not start" >&2; cat "$scratch/server.err" >&2; exit 1; }
origin=http://127.0.0.1:$port
graph=$origin/v1.0
export VEV_GRAPH_ROOT=$origin VEV_LOGIN_ROOT=$origin/

auth=(-H "Authorization: Bearer $token")
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
value_of() { sed -n "s/^$1=//p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mb_per_s() { awk -v bytes="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.0f MB/s", bytes / s / 1e6; else print "-" }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
human_bytes() { awk -v b="$1" 'BEGIN { if (b >= 1073741824) printf "%.0f GiB", b / 1073741824; else printf "%.0f MiB", b / 1048576 }'; }
stats_reset() { curl -s -o /dev/null -X POST "$origin/bench/reset"; }
stats() { curl -s "$origin/bench/stats" | jq -r ".$1"; }

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 | $6 |"); }

# --- 1 GiB download: download_item against curl -o on the same address -------------------------------
download_url=$(curl -s "${auth[@]}" "$graph/me/drive/root:$big" | jq -r '."@microsoft.graph.downloadUrl"')
ours=(); theirs=(); rss=()
for _ in $(seq 1 "$runs"); do
  out=$("$bin/bench_engine" download "$big" "$scratch/dl")
  ours+=("$(value_of seconds <<<"$out")"); rss+=("$(value_of rss_growth_kib <<<"$out")")
  [ "$(stat -c %s "$scratch/dl/${big#/}")" = "$transfer_bytes" ] || { echo "bench: short download" >&2; exit 1; }
  rm -f "$scratch/dl/${big#/}"
  theirs+=("$(curl -s -o "$scratch/dl/curl.bin" -w '%{time_total}' "$download_url")")
  rm -f "$scratch/dl/curl.bin"
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
r=$(printf '%s\n' "${rss[@]}" | median)
row "Download $(human_bytes "$transfer_bytes")" "$(mb_per_s "$transfer_bytes" "$o")" "$(mb_per_s "$transfer_bytes" "$t") (curl)" \
  "$(ratio "$t" "$o")" "throughput ≥ 0.90 × curl; RSS growth ≤ 64 MiB" "peak RSS growth $(mib "$r")"

# --- 1 GiB upload: upload_path (session, 5 MiB chunks) against curl sending the file to a session ---
head -c "$transfer_bytes" /dev/zero >"$scratch/upload.bin"
ours=(); theirs=(); rss=()
for i in $(seq 1 "$runs"); do
  out=$("$bin/bench_engine" upload "$scratch/upload.bin" /uploads)
  ours+=("$(value_of seconds <<<"$out")"); rss+=("$(value_of rss_growth_kib <<<"$out")")
  session=$(curl -s "${auth[@]}" -H 'Content-Type: application/json' -X POST \
    -d '{"item": {"@microsoft.graph.conflictBehavior": "replace"}}' "$graph/me/drive/root:/uploads/curl_$i.bin:/createUploadSession" | jq -r .uploadUrl)
  reply=$(curl -s -o /dev/null -T "$scratch/upload.bin" -H 'Expect:' \
    -H "Content-Range: bytes 0-$((transfer_bytes - 1))/$transfer_bytes" -w '%{http_code} %{time_total}' "$session")
  case "$reply" in 20[01]\ *) theirs+=("${reply#* }") ;; *) echo "bench: curl upload answered $reply" >&2; exit 1 ;; esac
done
rm -f "$scratch/upload.bin"
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
r=$(printf '%s\n' "${rss[@]}" | median)
row "Upload $(human_bytes "$transfer_bytes")" "$(mb_per_s "$transfer_bytes" "$o")" "$(mb_per_s "$transfer_bytes" "$t") (curl, one PUT)" \
  "$(ratio "$t" "$o")" "throughput ≥ 0.90 × curl; RSS growth ≤ 64 MiB" "peak RSS growth $(mib "$r")"

# --- Listing: list_folder against curl fetching the same pages over one connection -------------------
: >"$scratch/pages.curl"
url="$graph/me/drive/root:$list_folder:/children?\$top=500&\$expand=thumbnails"
pages=0
while [ -n "$url" ]; do
  printf 'url = "%s"\noutput = "/dev/null"\n' "$url" >>"$scratch/pages.curl"
  pages=$((pages + 1))
  url=$(curl -sg "${auth[@]}" "$url" | jq -r '."@odata.nextLink" // empty')
done
ours=(); theirs=(); conns=(); reqs=(); curl_conns=()
for _ in $(seq 1 "$short_runs"); do
  stats_reset
  out=$("$bin/bench_engine" list "$list_folder")
  [ "$(value_of items <<<"$out")" = "$list_items" ] || { echo "bench: listing returned $(value_of items <<<"$out") items" >&2; exit 1; }
  ours+=("$(value_of seconds <<<"$out")")
  conns+=("$(stats connections)"); reqs+=("$(stats requests)")
  per_page=$(curl -sg "${auth[@]}" -K "$scratch/pages.curl" -w '%{time_total} %{num_connects}\n')
  theirs+=("$(awk '{ s += $1 } END { print s }' <<<"$per_page")")
  curl_conns+=("$(awk '{ c += $2 } END { print c }' <<<"$per_page")")
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
c=$(printf '%s\n' "${conns[@]}" | median); q=$(printf '%s\n' "${reqs[@]}" | median)
cc=$(printf '%s\n' "${curl_conns[@]}" | median)
row "Listing $list_items items (pages of 500)" "$(ms "$o")" "$(ms "$t") (curl, $pages pages)" \
  "$(ratio "$o" "$t")" "time ≤ 1.25 × curl; one connection" "ours: $q requests over $c connection(s); curl: $cc"

# --- The same pages read by both page parsers in one process: which one the listing uses, and why ----
mkdir -p "$scratch/pages"
page_files=()
while IFS= read -r page_url; do
  page_files+=("$scratch/pages/page_${#page_files[@]}.json")
  curl -sg "${auth[@]}" -o "${page_files[-1]}" "$page_url"
done < <(sed -n 's/^url = "\(.*\)"$/\1/p' "$scratch/pages.curl")
out=$("$bin/bench_engine" page-parse "$((runs < 3 ? 3 : runs))" "${page_files[@]}")
o=$(value_of on_demand_seconds <<<"$out"); t=$(value_of sax_seconds <<<"$out")
row "Listing pages parsed, $(value_of items <<<"$out") items" "$(ms "$o")" "$(ms "$t") (nlohmann SAX)" "$(ratio "$o" "$t")" \
  "reported" "simdjson On-Demand against nlohmann SAX on the listing's $pages recorded pages, same item reading"

# --- WebDAV drive: the drive program in front of the fake, against curl on Graph directly -------------
drive=$build/tests/bin/webdav_drive_server
if [ -x "$drive" ]; then
  # Its own HOME with a token file, so the other measures never see a signed-in set.
  drive_home=$scratch/drive_home
  mkdir -p "$drive_home/.config/rer-uduru"
  printf '{\n  "access_token": "%s",\n  "expires_at": 4102444800\n}\n' "$token" >"$drive_home/.config/rer-uduru/onedrive_token.json"
  mkdir -p "$scratch/drive_bin" && printf '#!/bin/sh\nexit 0\n' >"$scratch/drive_bin/gio" && chmod +x "$scratch/drive_bin/gio"
  HOME=$drive_home PATH=$scratch/drive_bin:$PATH "$drive" --port 0 >"$scratch/drive.out" 2>"$scratch/drive.err" &
  drive_pid=$!
  for _ in $(seq 1 200); do grep -q '^PORT ' "$scratch/drive.out" 2>/dev/null && break; sleep 0.05; done
  dav=http://127.0.0.1:$(sed -n 's/^PORT //p' "$scratch/drive.out")
  # Peak RSS of the drive process since the last reset, in KiB.
  peak_reset() { echo 5 >"/proc/$drive_pid/clear_refs"; }
  peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$drive_pid/status"; }
  rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$drive_pid/status"; }

  ours=(); theirs=(); rss=()
  for _ in $(seq 1 "$drive_runs"); do
    peak_reset; before=$(rss_kib)
    reply=$(curl -s -o /dev/null -w '%{http_code} %{size_download} %{time_total}' "$dav$big")
    case "$reply" in "200 $transfer_bytes "*) ours+=("${reply##* }") ;; *) echo "bench: drive GET answered $reply" >&2; exit 1 ;; esac
    rss+=($(( $(peak_kib) - before )))
    theirs+=("$(curl -s -o /dev/null -w '%{time_total}' "$download_url")")
  done
  o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
  r=$(printf '%s\n' "${rss[@]}" | median)
  row "WebDAV drive GET $(human_bytes "$transfer_bytes")" "$(mb_per_s "$transfer_bytes" "$o")" \
    "$(mb_per_s "$transfer_bytes" "$t") (curl on the download address)" "$(ratio "$t" "$o")" \
    "throughput ≥ 0.80 × curl; RSS growth ≤ 64 MiB" "drive process peak RSS growth $(mib "$r")"

  head -c "$transfer_bytes" /dev/zero >"$scratch/put.bin"
  ours=(); rss=()
  for i in $(seq 1 "$runs"); do
    peak_reset; before=$(rss_kib)
    reply=$(curl -s -o /dev/null -T "$scratch/put.bin" -H 'Expect:' -w '%{http_code} %{time_total}' "$dav/uploads/drive_$i.bin")
    case "$reply" in 201\ *) ours+=("${reply#* }") ;; *) echo "bench: drive PUT answered $reply" >&2; exit 1 ;; esac
    rss+=($(( $(peak_kib) - before )))
  done
  rm -f "$scratch/put.bin"
  o=$(printf '%s\n' "${ours[@]}" | median); r=$(printf '%s\n' "${rss[@]}" | median)
  row "WebDAV drive PUT $(human_bytes "$transfer_bytes")" "$(mb_per_s "$transfer_bytes" "$o")" "-" "-" \
    "RSS growth ≤ 64 MiB" "body to a temp file, then the engine's upload session; peak RSS growth $(mib "$r")"

  # The listing needs the parent's pages (to find the folder) and the folder's own.
  : >"$scratch/drive_pages.curl"
  for folder_url in "$graph/me/drive/root/children?\$top=500&\$expand=thumbnails" \
                    "$graph/me/drive/root:$list_folder:/children?\$top=500&\$expand=thumbnails"; do
    url=$folder_url
    while [ -n "$url" ]; do
      printf 'url = "%s"\noutput = "/dev/null"\n' "$url" >>"$scratch/drive_pages.curl"
      url=$(curl -sg "${auth[@]}" "$url" | jq -r '."@odata.nextLink" // empty')
    done
  done
  drive_pages=$(grep -c '^url' "$scratch/drive_pages.curl")
  ours=(); theirs=()
  for _ in $(seq 1 "$short_runs"); do
    reply=$(curl -s -o "$scratch/propfind.xml" -X PROPFIND -H 'Depth: 1' -w '%{http_code} %{time_total}' "$dav$list_folder")
    case "$reply" in 207\ *) ours+=("${reply#* }") ;; *) echo "bench: drive PROPFIND answered $reply" >&2; exit 1 ;; esac
    [ "$(grep -c '<D:response>' "$scratch/propfind.xml")" = $((list_items + 1)) ] || { echo "bench: PROPFIND listed too few" >&2; exit 1; }
    per_page=$(curl -sg "${auth[@]}" -K "$scratch/drive_pages.curl" -w '%{time_total}\n')
    theirs+=("$(awk '{ s += $1 } END { print s }' <<<"$per_page")")
  done
  o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
  row "WebDAV drive PROPFIND Depth 1, $list_items items" "$(ms "$o")" "$(ms "$t") (curl, $drive_pages pages)" \
    "$(ratio "$o" "$t")" "time ≤ 1.5 × curl" "parent listing to find the folder, then the folder's pages"
  kill "$drive_pid" 2>/dev/null || true; wait "$drive_pid" 2>/dev/null || true; drive_pid=""
else
  row "WebDAV drive" "-" "-" "-" "-" "tests/bin/webdav_drive_server not built (VEV_BUILD_TESTS=OFF)"
fi

# --- Backup runs over unchanged files: the local files match the drive's names and sizes ------------
"$bin/bench_engine" mkfiles "$scratch/backup_small" "$backup_small"
"$bin/bench_engine" mkfiles "$scratch/backup_large" "$backup_large"
small=(); large=(); small_reqs=(); large_reqs=()
for _ in $(seq 1 "$runs"); do
  for which in small large; do
    stats_reset
    out=$("$bin/bench_engine" backup "$scratch/backup_$which" "/backup_$which")
    [ "$(value_of ok <<<"$out")" = 1 ] || { echo "bench: backup run over $which failed" >&2; exit 1; }
    if [ "$which" = small ]; then small+=("$(value_of seconds <<<"$out")"); small_reqs+=("$(stats requests)")
    else large+=("$(value_of seconds <<<"$out")"); large_reqs+=("$(stats requests)"); fi
  done
done
s_t=$(printf '%s\n' "${small[@]}" | median); l_t=$(printf '%s\n' "${large[@]}" | median)
s_q=$(printf '%s\n' "${small_reqs[@]}" | median); l_q=$(printf '%s\n' "${large_reqs[@]}" | median)
row "Backup run, $backup_small unchanged files" "$(ms "$s_t")" "-" "-" "requests = one listing" \
  "$s_q requests (a listing is $(( (backup_small + 499) / 500 )) pages)"
row "Backup run, $backup_large unchanged files" "$(ms "$l_t")" "$(ms "$s_t") ($backup_small files)" "$(ratio "$l_t" "$s_t")" \
  "≈ 4 × the $backup_small-file run" "$l_q requests (a listing is $(( (backup_large + 499) / 500 )) pages)"

# --- History append with 250 records on file ---------------------------------------------------------
out=$("$bin/bench_engine" history 250 $((runs * 10)))
row "History append at $(value_of records <<<"$out") records" "$(ms "$(value_of seconds <<<"$out")")" "-" "-" "reported" \
  "median of $((runs * 10)) appends (read, write, rename)"

# --- Table fill: the explorer's own fill against a bare QTableWidget ---------------------------------
out=$("$bin/bench_table" "$table_rows" "$((runs < 3 ? 3 : runs))")
o=$(value_of ours_seconds <<<"$out"); t=$(value_of bare_seconds <<<"$out"); z=$(value_of bare_texts_seconds <<<"$out")
row "Explorer table fill, $table_rows rows" "$(ms "$o")" "$(ms "$t") (bare + resizeColumnsToContents)" "$(ratio "$o" "$t")" \
  "≤ 1.2 × bare" "_populate_remote_table; bare QTableWidget with the same texts, colours and tool tips, sized the same way; texts alone, unsized: $(ms "$z")"

# --- Start-up to the first painted window: the launcher against a bare Qt window ----------------------
probe=$bin/bench_paint_probe.so
start_once() {
  local marker=$scratch/painted begin end
  rm -f "$marker"
  begin=$(date +%s%N)
  LD_PRELOAD=$probe VEV_PAINT_PROBE_FILE=$marker timeout 60 "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  [ -f "$marker" ] || { echo "bench: $1 never painted its window" >&2; exit 1; }
  awk -v ns=$((end - begin)) 'BEGIN { print ns / 1e9 }'
}
start_once "$launcher" >/dev/null  # first run writes the configuration folder
start_once "$bin/bench_bare_window" >/dev/null
ours=(); theirs=()
for _ in $(seq 1 "$short_runs"); do
  ours+=("$(start_once "$launcher")")
  theirs+=("$(start_once "$bin/bench_bare_window")")
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
row "Start-up to first painted window" "$(ms "$o")" "$(ms "$t") (bare Qt window)" "$(ratio "$o" "$t")" \
  "≤ 2.0 × bare" "launcher + modules, offscreen, same probe in both"

# --- Target clients: WebDAV against rclone, FTP against curl, on the real peers and the same files ---
# The peers of scripts/test.sh when their VEV_PEER_* are set; else (as root) a set of our own.
if { [ -z "${VEV_PEER_DAV_URL:-}" ] || [ -z "${VEV_PEER_FTP_PORT:-}" ]; } && [ "$(id -u)" = 0 ]; then
  peers_dir=$(mktemp -d /tmp/vev-bench-peers.XXXXXX); chmod 755 "$peers_dir"
  if peer_env=$(PEERS_DIR=$peers_dir bash "$root/tests/peers/peers.sh" start 2>"$scratch/peers.err"); then
    eval "$peer_env"
  else
    PEERS_DIR=$peers_dir bash "$root/tests/peers/peers.sh" stop 2>/dev/null || true; rm -rf "$peers_dir"; peers_dir=""
  fi
fi
target_bin=$bin/bench_target_clients
wall() { local b e; b=$(date +%s%N); "$@" >/dev/null 2>"$scratch/wall.err" || { cat "$scratch/wall.err" >&2; return 1; }
         e=$(date +%s%N); awk -v ns=$((e - b)) 'BEGIN { print ns / 1e9 }'; }
if [ -n "${VEV_PEER_DAV_URL:-}" ] && [ -n "${VEV_PEER_FTP_PORT:-}" ] && [ -x "$target_bin" ] && command -v rclone >/dev/null; then
  tag=bench-$$-$RANDOM
  dav_disk=$VEV_PEER_DAV_ROOT/$tag; ftp_disk=$VEV_PEER_FTP_ROOT/$tag
  mkdir -p "$dav_disk/list" "$ftp_disk"; chmod 777 "$dav_disk"
  "$bin/bench_engine" mkfiles "$dav_disk/list" "$list_items"
  head -c "$transfer_bytes" /dev/zero >"$scratch/target.bin"
  cp "$scratch/target.bin" "$dav_disk/big.bin"; cp "$scratch/target.bin" "$ftp_disk/big.bin"
  export RCLONE_CONFIG=$scratch/rclone.conf RCLONE_WEBDAV_URL=$VEV_PEER_DAV_URL RCLONE_WEBDAV_VENDOR=other \
         RCLONE_WEBDAV_USER=$VEV_PEER_DAV_USER RCLONE_WEBDAV_PASS=$(rclone obscure "$VEV_PEER_DAV_PASS")
  : >"$RCLONE_CONFIG"
  ftp_url=ftp://127.0.0.1:$VEV_PEER_FTP_PORT/$tag
  ftp_auth=(-u "$VEV_PEER_FTP_USER:$VEV_PEER_FTP_PASS")
  t_runs=$((runs < 3 ? runs : 3))

  # Listing: wall time of each whole process, one PROPFIND Depth 1 each.
  ours=(); theirs=()
  for _ in $(seq 1 "$runs"); do
    ours+=("$(wall "$target_bin" webdav-list "/$tag/list")")
    theirs+=("$(wall rclone lsf ":webdav:/$tag/list")")
  done
  [ "$("$target_bin" webdav-list "/$tag/list" | value_of items)" = "$list_items" ] || { echo "bench: WebDAV listing is short" >&2; exit 1; }
  o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
  row "WebDAV listing, $list_items entries" "$(ms "$o")" "$(ms "$t") (rclone lsf)" "$(ratio "$o" "$t")" \
    "time ≤ 1.0 × rclone lsf" "Apache mod_dav; wall time of each process"

  # Transfers: wall time of each whole process on the same file and server; our peak RSS growth.
  transfer_row() {  # label reference bar ours-args... -- reference-command...
    local label=$1 reference=$2 bar=$3; shift 3
    local ours_args=() ; while [ "$1" != -- ]; do ours_args+=("$1"); shift; done; shift
    local o_runs=() t_runs_=() rss=() out b e
    for _ in $(seq 1 "$t_runs"); do
      b=$(date +%s%N); out=$("$target_bin" "${ours_args[@]}") || exit 1; e=$(date +%s%N)
      o_runs+=("$(awk -v ns=$((e - b)) 'BEGIN { print ns / 1e9 }')"); rss+=("$(value_of rss_growth_kib <<<"$out")")
      t_runs_+=("$(wall "$@")") || exit 1
    done
    local o t r
    o=$(printf '%s\n' "${o_runs[@]}" | median); t=$(printf '%s\n' "${t_runs_[@]}" | median)
    r=$(printf '%s\n' "${rss[@]}" | median)
    row "$label $(human_bytes "$transfer_bytes")" "$(mb_per_s "$transfer_bytes" "$o")" \
      "$(mb_per_s "$transfer_bytes" "$t") ($reference)" "$(ratio "$t" "$o")" "$bar" "peak RSS growth $(mib "$r")"
  }
  # --ignore-times: rclone would otherwise skip a file it finds already there with the same size.
  transfer_row "WebDAV upload" "rclone copyto" "throughput ≥ 0.90 × rclone; RSS growth ≤ 64 MiB" \
    webdav-upload "$scratch/target.bin" "/$tag/up" -- rclone copyto --ignore-times "$scratch/target.bin" ":webdav:/$tag/up/rclone.bin"
  transfer_row "WebDAV download" "rclone copyto" "throughput ≥ 0.90 × rclone; RSS growth ≤ 64 MiB" \
    webdav-download "/$tag/big.bin" "$scratch/dl/dav.bin" -- rclone copyto --ignore-times ":webdav:/$tag/big.bin" "$scratch/dl/rclone.bin"
  # Ours has the file's data on disk before its name replaces an earlier file (a power cut loses neither
  # version); rclone leaves it in the page cache. The same download with rclone's file synced after it:
  transfer_row "WebDAV download (data on disk)" "rclone copyto, then sync -d" "reported" \
    webdav-download "/$tag/big.bin" "$scratch/dl/dav.bin" -- bash -c 'rclone copyto --ignore-times "$1" "$2" && sync -d "$2"' _ \
    ":webdav:/$tag/big.bin" "$scratch/dl/rclone.bin"
  transfer_row "FTP upload" "curl" "throughput ≥ 0.90 × curl; RSS growth ≤ 64 MiB" \
    ftp-upload "$scratch/target.bin" "/$tag/up" -- curl -s "${ftp_auth[@]}" --ftp-create-dirs -T "$scratch/target.bin" "$ftp_url/up/curl.bin"
  transfer_row "FTP download" "curl" "throughput ≥ 0.90 × curl; RSS growth ≤ 64 MiB" \
    ftp-download "/$tag/big.bin" "$scratch/dl/ftp.bin" -- curl -s "${ftp_auth[@]}" -o "$scratch/dl/curl.bin" "$ftp_url/big.bin"
  [ "$(stat -c %s "$scratch/dl/dav.bin")" = "$transfer_bytes" ] && [ "$(stat -c %s "$scratch/dl/ftp.bin")" = "$transfer_bytes" ] ||
    { echo "bench: short target download" >&2; exit 1; }

  # Cross backup OneDrive (fake) -> the Apache target, against rclone copying the same files from a
  # local folder to the same server: ours makes two legs per file through a temporary folder.
  cross_home=$scratch/cross_home
  mkdir -p "$cross_home/.config/rer-uduru" "$scratch/cross_src"
  printf '{\n  "access_token": "%s",\n  "expires_at": 4102444800\n}\n' "$token" >"$cross_home/.config/rer-uduru/onedrive_token.json"
  for n in $(seq 0 $((cross_files - 1))); do head -c "$cross_bytes" /dev/zero >"$scratch/cross_src/f$n.bin"; done
  ours=(); theirs=(); temp_peak=()
  for r in $(seq 1 "$t_runs"); do
    b=$(date +%s%N)
    out=$(HOME=$cross_home "$target_bin" cross-to-webdav /bench_cross "/$tag/cross$r") || exit 1
    e=$(date +%s%N)
    ours+=("$(awk -v ns=$((e - b)) 'BEGIN { print ns / 1e9 }')"); temp_peak+=("$(value_of peak_temp_bytes <<<"$out")")
    theirs+=("$(wall rclone copy "$scratch/cross_src" ":webdav:/$tag/rclone_cross$r")")
  done
  [ "$(find "$dav_disk/cross1" -type f | wc -l)" = "$cross_files" ] || { echo "bench: cross backup is short" >&2; exit 1; }
  o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
  p=$(printf '%s\n' "${temp_peak[@]}" | sort -g | tail -n 1)
  row "Cross backup $cross_files × $(awk -v b="$cross_bytes" 'BEGIN { printf "%.0f KiB", b / 1024 }') OneDrive → WebDAV" \
    "$(ms "$o")" "$(ms "$t") (rclone copy from disk)" "$(ratio "$o" "$t")" "time ≤ 2.0 × rclone copy" \
    "peak temporary-folder use $(awk -v b="$p" 'BEGIN { printf "%.1f MiB", b / 1048576 }')"
  rm -rf "$scratch/cross_src"
  rm -rf "$dav_disk" "$ftp_disk" "$scratch/target.bin" "$scratch/dl/"*.bin
else
  for label in "WebDAV listing, $list_items entries" "WebDAV upload" "WebDAV download" \
               "WebDAV download (data on disk)" "FTP upload" "FTP download" \
               "Cross backup OneDrive → WebDAV"; do
    row "$label" "-" "-" "-" "-" "not measured: no WebDAV/FTP peers (VEV_PEER_*), bench_target_clients or rclone"
  done
fi

echo "Vev Zozod benchmarks: loopback, fake Graph server, median of $runs run(s) ($short_runs for the listings and the start-up, $drive_runs for the drive GET), references interleaved"
echo
echo "| Measure | Ours | Reference | Ratio | Bar | Notes |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Ratio: transfers give our throughput over curl's (higher is better); the rest give our time over the reference's (lower is better)."
