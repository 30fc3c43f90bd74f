#!/usr/bin/env bash
# Installs what is needed, builds, lays out a program folder and runs QLBY_P3D on its defaults.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/release" -j "$(nproc)" --target QLBY_P3D qlby_data

demo="$here/demo"
mkdir -p "$demo/program/docs" "$demo/program/input"
export QLBY_WINDOWS_ROOT="${QLBY_WINDOWS_ROOT:-$demo/windows}"
# The enciphered data files built from data/, and the key they were enciphered with.
for f in airports.enc dbase.enc AIG-regcodes.enc; do
  [ -f "$demo/program/input/$f" ] || cp "$here/build/release/data/downloads/$f" "$demo/program/input/"
done
export QLBY_DATA_KEY_FILE="${QLBY_DATA_KEY_FILE:-$here/data/test-data.key}"
cd "$demo/program"
"$here/build/release/QLBY_P3D"
echo "Log: $demo/program/Log.txt"
