#!/usr/bin/env bash
# The demo: installs what is needed, builds, lays out a program folder (with the airport's learned
# file of earlier visits, kept once the program has saved its own) and a Prepar3D v5 installation
# with the airport's add-on scenery for SimWorld (tools/demolayout), generates 20 minutes of
# traffic and the parked aircraft at London Heathrow
# from its runway geometry (tools/trafficgen; QLBY_DEMO_MINUTES and QLBY_DEMO_SEED change it),
# starts the RealTraffic stand-in server with it and runs QLBY_P3D from its folder: a window when a
# display can be opened, headless otherwise (QLBY_UI_DUMP shows what it paints). The close box or
# Ctrl-C ends the program and the server; then the trace is drawn (tools/tracesvg) and measured
# against the traffic's truth (tools/fidelity), and the script says where the log, the trace and
# the picture are.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
bin="${QLBY_DEMO_BUILD:-$here/build/release}"
cmake -S "$here" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$bin" -j "$(nproc)" --target QLBY_P3D qlby_data rtserver demolayout trafficgen tracesvg fidelity

demo="$here/demo"
mkdir -p "$demo"
export QLBY_WINDOWS_ROOT="${QLBY_WINDOWS_ROOT:-$demo/windows}"
export APPDATA='C:\Users\pilot\AppData\Roaming'
export QLBY_DATA_KEY_FILE="${QLBY_DATA_KEY_FILE:-$here/data/test-data.key}"
(cd "$here" && "$bin/tools/demolayout" --program "$demo/program" --windows-root "$QLBY_WINDOWS_ROOT" \
  --data "$bin/data/downloads" --sim-scenario "$demo/sim-scenario.json" --airport EGLL)
(cd "$here" && "$bin/tools/trafficgen" --airport EGLL --minutes "${QLBY_DEMO_MINUTES:-20}" --seed "${QLBY_DEMO_SEED:-1}" \
  --epoch now --out "$demo/rt-scenario.json")
export QLBY_SIM_SCENARIO="$demo/sim-scenario.json"
export QLBY_SIM_TRACE="$demo/trace.jsonl"
rm -f "$QLBY_SIM_TRACE"

server_out="$demo/rtserver.out"
# In a session of its own, so that Ctrl-C reaches only QLBY_P3D, which signs off at the server first.
setsid "$bin/tools/rtserver" --scenario "$demo/rt-scenario.json" > "$server_out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$server_out" && break
  sleep 0.1
done
QLBY_RT_SERVER=$(sed -n 's/^listening on //p' "$server_out")
[ -n "$QLBY_RT_SERVER" ] || { cat "$server_out"; exit 1; }
export QLBY_RT_SERVER
export QLBY_UI_DUMP="${QLBY_UI_DUMP:-$demo/screen.txt}"

echo "RealTraffic stand-in: $QLBY_RT_SERVER; traffic at London Heathrow; close the window or press Ctrl-C to end."
# The program clears its counts when it ends: keep the last dump that shows them for the picture.
counts="$demo/screen-counts.txt"
rm -f "$counts"
(while sleep 1; do
  cp "$QLBY_UI_DUMP" "$counts.tmp" 2>/dev/null && grep -q $'^text\tstats\t.*\t# stands:' "$counts.tmp" &&
    mv "$counts.tmp" "$counts"
done) &
keeper=$!
status=0
(cd "$demo/program" && "$bin/QLBY_P3D") || status=$?
# One instance per user: a second one ends at once with -1 and writes nothing.
[ "$status" -eq 255 ] && echo "QLBY_P3D is already running for this user: close it and start the demo again." >&2
kill "$keeper" 2>/dev/null || true
wait "$keeper" 2>/dev/null || true
rm -f "$counts.tmp"
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true

if [ -s "$QLBY_SIM_TRACE" ]; then
  # The parking file the program read (the log names it, relative to the program folder), for the
  # stands in the picture and the static aircraft's figures.
  stands_file=$(sed -n "s/^Airport file read from '\(.*\)' for .*/\1/p" "$demo/program/Log.txt" 2>/dev/null | tail -n 1 | tr '\\' / || true)
  stands=()
  [ -n "$stands_file" ] && [ -f "$demo/program/$stands_file" ] && stands=(--stands "$demo/program/$stands_file")
  window=()
  [ -s "$counts" ] && window=(--window "$counts")
  (cd "$here" && "$bin/tools/tracesvg" --trace "$QLBY_SIM_TRACE" --scenario "$demo/rt-scenario.json" --airport EGLL \
    "${stands[@]}" "${window[@]}" --title "QLBY_P3D demo at London Heathrow" --out "$demo/picture.svg") || true
  echo "Fidelity of the run (shown against the true traffic, 30 s after each report):"
  (cd "$here" && "$bin/tools/fidelity" --trace "$QLBY_SIM_TRACE" --scenario "$demo/rt-scenario.json" \
    --sim-scenario "$QLBY_SIM_SCENARIO" "${stands[@]}") || true
fi
echo "Log: $demo/program/Log.txt"
echo "Trace: $QLBY_SIM_TRACE"
echo "Picture: $demo/picture.svg"
exit "$status"
