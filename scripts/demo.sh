#!/usr/bin/env bash
# Installs what is needed, builds, lays out a program folder and a Prepar3D installation for
# SimWorld, starts the RealTraffic stand-in server and runs QLBY_P3D against both: a window when a
# display can be opened, headless otherwise (QLBY_UI_DUMP shows what it paints). The close box or
# Ctrl-C ends the program; the stand-in server is stopped with it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/release" -j "$(nproc)" --target QLBY_P3D qlby_data rtserver

demo="$here/demo"
mkdir -p "$demo/program/docs" "$demo/program/input"
export QLBY_WINDOWS_ROOT="${QLBY_WINDOWS_ROOT:-$demo/windows}"
export APPDATA='C:\Users\pilot\AppData\Roaming'
# The enciphered data files built from data/, and the key they were enciphered with.
for f in airports.enc dbase.enc AIG-regcodes.enc; do
  [ -f "$demo/program/input/$f" ] || cp "$here/build/release/data/downloads/$f" "$demo/program/input/"
done
export QLBY_DATA_KEY_FILE="${QLBY_DATA_KEY_FILE:-$here/data/test-data.key}"

# Düsseldorf is the park airport: live traffic on its ground is shown.
mkdir -p "$demo/program/airports"
[ -f "$demo/program/airports/my_park_airports.txt" ] || echo 'EDDL' > "$demo/program/airports/my_park_airports.txt"
# A RealTraffic key for the stand-in server (it accepts any key).
[ -f "$demo/program/RealTraffic.lic" ] || echo '{"License": "demo-key"}' > "$demo/program/RealTraffic.lic"

# The Prepar3D installation C:\P3D with the liveries of the demo's traffic.
p3d="$QLBY_WINDOWS_ROOT/c/P3D"
mkdir -p "$p3d/Scenery"
livery() {  # folder, atc_model, title, airline code, registration
  local dir="$p3d/SimObjects/Airplanes/$1"
  mkdir -p "$dir/model.m" "$dir/texture.t"
  echo air > "$dir/plane.air"
  printf '[General]\r\natc_type=%s\r\natc_model=%s\r\n\r\n[fltsim.0]\r\ntitle=%s\r\nsim=plane\r\nmodel=m\r\ntexture=t\r\natc_parking_codes=%s\r\natc_id=%s\r\n\r\n' \
    "$2" "$2" "$3" "$4" "$5" > "$dir/aircraft.cfg"
}
livery AIG_A320_DLH A320 "AIG Airbus A320-200 Lufthansa" DLH D-AIZA
livery AIG_B738_KLM B738 "AIG Boeing 737-800 KLM" KLM PH-BXA
livery AIG_A319_EWG A319 "AIG Airbus A319-100 Eurowings" EWG D-AGWA

# First start: the settings that point the program at that installation (a scan of its liveries,
# no add-on airport scan).
settings="$QLBY_WINDOWS_ROOT/c/Users/pilot/AppData/Roaming/QLBY_P3D/parameters.xml"
if [ ! -f "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  cat > "$settings" <<'EOF'
<?xml version="1.0"?>
<parameters>
  <parameter name="SIM_INSTALL_PATH" value="C:\P3D" />
  <parameter name="LIG_AUTOMATIC" value="false" />
  <parameter name="lfolder0" value="C:\P3D\SimObjects\Airplanes" />
  <parameter name="SCAN_LIVERIES" value="true" />
  <parameter name="SCAN_AIRPORTS" value="false" />
</parameters>
EOF
fi

# SimWorld: Prepar3D v5 with the user aircraft at Düsseldorf, on the ground.
cat > "$demo/sim-scenario.json" <<'EOF'
{
  "simulator": "Lockheed Martin Prepar3D v5",
  "installPath": "C:\\P3D",
  "user": {"title": "Boeing 737-800 Paint1", "atcModel": "B738", "latitude": 51.2895, "longitude": 6.7668,
           "heading": 233, "onGround": true}
}
EOF
export QLBY_SIM_SCENARIO="$demo/sim-scenario.json"

# The stand-in server's traffic around Düsseldorf, repeating every 20 minutes.
cat > "$demo/rt-scenario.json" <<'EOF'
{
  "loop": 1200,
  "flights": [
    {"hexid": "3c6444", "callsign": "DLH4AB", "registration": "D-AIZA", "type": "A320", "origin": "MUC",
     "destination": "DUS", "points": [
       {"t": 0, "lat": 51.05, "lon": 7.30, "alt": 9000, "gs": 280, "track": 300, "vs": -800},
       {"t": 600, "lat": 51.33, "lon": 6.90, "alt": 2500, "gs": 160, "track": 233, "vs": -700}]},
    {"hexid": "484161", "callsign": "KLM1856", "registration": "PH-BXA", "type": "B738", "origin": "DUS",
     "destination": "AMS", "points": [
       {"t": 0, "lat": 51.30, "lon": 6.70, "alt": 3000, "gs": 200, "track": 300, "vs": 2000},
       {"t": 600, "lat": 51.70, "lon": 5.90, "alt": 24000, "gs": 420, "track": 300, "vs": 500}]},
    {"hexid": "3c56e1", "callsign": "EWG9KA", "registration": "D-AGWA", "type": "A319", "origin": "DUS",
     "destination": "BER", "points": [
       {"t": 0, "lat": 51.35, "lon": 6.95, "alt": 12000, "gs": 330, "track": 60, "vs": 1500}]}
  ],
  "stations": [{"icao": "EDDL", "lat": 51.28, "lon": 6.77, "qnh": 1016, "metar": "EDDL 011220Z 24008KT 9999 FEW030 18/09 Q1016"}]
}
EOF

server_out="$demo/rtserver.out"
# In a session of its own, so that Ctrl-C reaches only QLBY_P3D, which signs off at the server first.
setsid "$here/build/release/tools/rtserver" --scenario "$demo/rt-scenario.json" > "$server_out" 2>&1 &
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

echo "RealTraffic stand-in: $QLBY_RT_SERVER; close the window or press Ctrl-C to end."
cd "$demo/program"
status=0
"$here/build/release/QLBY_P3D" || status=$?
echo "Log: $demo/program/Log.txt"
exit "$status"
