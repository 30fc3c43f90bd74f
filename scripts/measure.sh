#!/usr/bin/env bash
# A measured run of QLBY_P3D at a busy airport, headless against SimWorld and the RealTraffic
# stand-in: tools/airportload lays out London Heathrow topped up to --stands stands, each with a
# parked aircraft in the parked-traffic answer, and --live flights all under way from 90 s after
# the start to the run's end. While the program runs for --seconds, its resident memory (VmRSS, VmHWM) and CPU
# time are read from /proc every second, and the stand-in's requests and the program's log lines
# are stamped with the wall clock as they come. Then it prints:
#   - the most live and static aircraft in the simulator, and the memory at the end and at its peak,
#   - the time from the first traffic answer to the first AI aircraft in the simulator (trace),
#   - the time from the start of the static parking (its parked-traffic request) to the first and
#     the last static aircraft (tail "callsign*") in the simulator.
#   scripts/measure.sh [--live N] [--stands N] [--seconds S] [--out FOLDER]
#   scripts/measure.sh --report FOLDER      (the figures of a run again)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
live=500 stands=500 seconds=720 out="$here/build/measure"
while [ $# -gt 0 ]; do
  case "$1" in
    --live) live=$2; shift 2 ;;
    --stands) stands=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --report) break ;;
    *) echo "usage: scripts/measure.sh [--live N] [--stands N] [--seconds S] [--out FOLDER] | --report FOLDER" >&2; exit 2 ;;
  esac
done
# The figures of a finished run in folder $out.
report() {
  awk 'NR > 1 {n++; if ($2 > peak) peak = $2; last = $0} END {
         split(last, l, " ");
         printf "Resident memory of QLBY_P3D: %.1f MB at the end (VmRSS), peak %.1f MB (VmHWM); CPU time %.1f s\n",
                l[2] / 1024, l[3] / 1024, l[4] }' "$out/memory.txt"
  # Objects in the simulator per traced frame: the most live and static aircraft at once, and the
  # frame with the most objects (the last frames belong to the program's end, which removes them).
  awk -v start="$(sed -n 1p "$out/started")" '
    function flush() { if (l > ml) { ml = l; tl = w } if (s > ms) { ms = s; ts = w } if (l + s > mt) { mt = l + s; al = l; as = s; ta = w } }
    { match($0, /"frame":[0-9]+/); f = substr($0, RSTART + 8, RLENGTH - 8)
      if (f != frame) { flush(); frame = f; l = 0; s = 0 }
      if ($0 ~ /"user":true/) next
      match($0, /"wall":[0-9.]+/); w = substr($0, RSTART + 7, RLENGTH - 7)
      if ($0 ~ /"tail":"[^"]*\*"/) s++; else l++ }
    END { flush()
          printf "In the simulator: at most %d live aircraft (%.0f s after the start) and %d static (%.0f s); at most %d objects, %d live and %d static (%.0f s)\n",
                 ml, tl - start, ms, ts - start, mt, al, as, ta - start }' "$out/trace.jsonl"
  first_answer=$(awk '$3 == "/v4/traffic" && $4 == "[live]" && $6 == 200 {print $1; exit}' "$out/rtserver.log")
  parked_request=$(awk '$3 == "/v4/traffic" && $4 == "[parked]" {print $1; exit}' "$out/rtserver.log")
  first_ai=$(grep -m1 '"user":false' "$out/trace.jsonl" | sed 's/.*"wall":\([0-9.]*\).*/\1/')
  first_static=$(grep -m1 '"user":false[^}]*"tail":"[^"]*\*"' "$out/trace.jsonl" | sed 's/.*"wall":\([0-9.]*\).*/\1/' || true)
  last_static=$(grep '"user":false[^}]*"tail":"[^"]*\*"' "$out/trace.jsonl" \
    | sed 's/.*"id":\([0-9]*\).*"wall":\([0-9.]*\).*/\1 \2/;s/.*"wall":\([0-9.]*\).*"id":\([0-9]*\).*/\2 \1/' \
    | awk '!seen[$1]++ {last = $2} END {print last}')
  awk -v a="$first_answer" -v b="$first_ai" -v s="$(sed -n 1p "$out/started")" 'BEGIN {
    printf "Start to first traffic answer: %.2f s; first traffic answer to first AI aircraft in the simulator: %.2f s\n", a - s, b - a }'
  if [ -n "$parked_request" ] && [ -n "$last_static" ]; then
    awk -v p="$parked_request" -v f="$first_static" -v l="$last_static" -v n="$(grep -o '"tail":"[^"]*\*"' "$out/trace.jsonl" | sort -u | wc -l)" 'BEGIN {
      printf "Static parking: %d statics; from its parked-traffic request to the first static in the simulator %.2f s, to the last %.2f s\n", n, f - p, l - p }'
  fi
  echo "Files: $out (memory.txt, rtserver.log, Log.stamped, trace.jsonl)"
}

if [ "${1:-}" = "--report" ] && [ $# -eq 2 ]; then
  out=$2
  report
  exit 0
fi
bin="${QLBY_MEASURE_BUILD:-$here/build/release}"
cmake -S "$here" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$bin" -j "$(nproc)" --target QLBY_P3D qlby_data rtserver airportload >/dev/null

rm -rf "$out"
mkdir -p "$out/run"
export QLBY_WINDOWS_ROOT="$out/windows"
export APPDATA='C:\Users\pilot\AppData\Roaming'
export QLBY_DATA_KEY_FILE="$here/data/test-data.key"
export QLBY_DATA_KEY=""
export QLBY_DOWNLOAD_SERVER=""
export XDG_RUNTIME_DIR="$out/run"
# The trace every half second (15 frames at 30 per second) keeps it small with 1000 objects.
(cd "$here" && "$bin/tools/airportload" --program "$out/program" --windows-root "$QLBY_WINDOWS_ROOT" \
  --data "$bin/data/downloads" --sim-scenario "$out/sim-scenario.json" --rt-scenario "$out/rt-scenario.json" \
  --live "$live" --stands "$stands" --parked "$stands" --epoch now --trace-every 15 \
  --window-start 90 --window "$(( seconds > 150 ? seconds - 60 : 90 ))")
export QLBY_SIM_SCENARIO="$out/sim-scenario.json"
export QLBY_SIM_TRACE="$out/trace.jsonl"
export QLBY_UI=headless
export QLBY_UI_DUMP="$out/screen.txt"

# Each line with the wall clock (seconds since 1970) in front.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }

"$bin/tools/rtserver" --scenario "$out/rt-scenario.json" --log > >(stamp > "$out/rtserver.log") &
server=$!
program="" tailer=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$tailer" ] && kill "$tailer" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  grep -q ' listening on ' "$out/rtserver.log" 2>/dev/null && break
  sleep 0.1
done
QLBY_RT_SERVER=$(sed -n 's/^[0-9.]* listening on //p' "$out/rtserver.log")
[ -n "$QLBY_RT_SERVER" ] || { cat "$out/rtserver.log"; exit 1; }
export QLBY_RT_SERVER

started=$EPOCHREALTIME
echo "$started" > "$out/started"
(cd "$out/program" && exec "$bin/QLBY_P3D") > "$out/output.txt" 2>&1 &
program=$!
: > "$out/Log.stamped"
tail -n +1 -F "$out/program/Log.txt" 2>/dev/null | stamp > "$out/Log.stamped" &
tailer=$!
ticks=$(getconf CLK_TCK)
echo "wall rss_kb hwm_kb cpu_s" > "$out/memory.txt"
end=$(( ${started%.*} + seconds ))
while kill -0 "$program" 2>/dev/null && [ "$(date +%s)" -lt "$end" ]; do
  if status=$(cat "/proc/$program/status" 2>/dev/null) && stat=$(cat "/proc/$program/stat" 2>/dev/null); then
    rss=$(awk '/^VmRSS:/ {print $2}' <<<"$status")
    hwm=$(awk '/^VmHWM:/ {print $2}' <<<"$status")
    cpu=$(awk -v t="$ticks" '{sub(/.*\) /, ""); print ($12 + $13) / t}' <<<"$stat")
    echo "$EPOCHREALTIME $rss $hwm $cpu" >> "$out/memory.txt"
  fi
  sleep 1
done
kill -0 "$program" 2>/dev/null || { echo "QLBY_P3D ended early:"; tail -20 "$out/output.txt"; exit 1; }
kill -INT "$program"
status=0
wait "$program" || status=$?
program=""
sleep 1
kill "$tailer" 2>/dev/null || true
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true

echo "Run of ${seconds} s: ${live} live flights, ${stands} stands with parked traffic; program ended with ${status}"
report
