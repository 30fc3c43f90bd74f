#!/usr/bin/env bash
# Installs what is needed, builds, lays out a program folder and runs QLBY_P3D on its defaults.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/release" -j "$(nproc)" --target QLBY_P3D

demo="$here/demo"
mkdir -p "$demo/program/docs"
export QLBY_WINDOWS_ROOT="${QLBY_WINDOWS_ROOT:-$demo/windows}"
cd "$demo/program"
"$here/build/release/QLBY_P3D"
echo "Log: $demo/program/Log.txt"
