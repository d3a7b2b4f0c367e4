#!/usr/bin/env bash
# CTest smoke run of the benchmark script at a tiny size: it must finish and print the whole table.
# Nothing here looks at speed.
set -u
script=$1
out=$(bash "$script" --tiny --build "$VEV_BUILD_DIR" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" = 0 ] || { echo "bench_smoke: the script failed ($status)"; exit 1; }
for row in "| Measure | Ours | Reference | Ratio | Bar | Notes |" "| Download " "| Upload " "| Listing 1200 items" \
  "| WebDAV drive GET " "| WebDAV drive PUT " "| WebDAV drive PROPFIND Depth 1, 1200 items" \
  "| Backup run, 20 unchanged files" "| Backup run, 80 unchanged files" "| History append at 250 records" "| Explorer table fill, 300 rows" "| Start-up to first painted window" \
  "| WebDAV listing, 1200 entries" "| WebDAV upload" "| WebDAV download" "| FTP upload" "| FTP download"; do
  grep -qF -- "$row" <<<"$out" || { echo "bench_smoke: no row starting '$row'"; exit 1; }
done
echo "bench_smoke: table complete"
