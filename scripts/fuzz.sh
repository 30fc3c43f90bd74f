#!/usr/bin/env bash
# Builds the fuzz configuration (clang, libFuzzer, ASan + UBSan) in build/fuzz and runs every fuzz
# target of tests/fuzz for a bounded time, several at once. Fails on any crash, hang, leak,
# out-of-memory or oracle report, and prints each reproducer with the command that replays it.
#
#   scripts/fuzz.sh [--seconds N] [--jobs N] [--timeout N] [--no-build] [TARGET...]
#
#   --seconds N   fuzzing time per target (default 30)
#   --jobs N      targets run at once (default: the number of cores)
#   --timeout N   seconds one input may take before it counts as a hang (default 10)
#   --no-build    use build/fuzz as it is
#   TARGET...     only these targets (names as in tests/fuzz/CMakeLists.txt)
#
# Each target keeps its growing corpus in build/fuzz/run/<target>/corpus between runs; the seeds
# of tests/fuzz/corpus/<target> and the real samples (../shared/realdata, when present) are read
# afresh each time. Findings land in build/fuzz/run/<target>/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/fuzz"

seconds=30
jobs=$(nproc)
timeout=10
do_build=1
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done

if [ "$do_build" = 1 ]; then
  echo "=== fuzz: configure and build (clang, libFuzzer, ASan+UBSan)"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQLBY_FUZZ=ON >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi
manifest="$build/fuzz-targets.txt"
[ -f "$manifest" ] || { echo "no $manifest: build the fuzz configuration first" >&2; exit 2; }

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qlbyfuzz.XXXXXX")
[ -w /dev/shm ] && { rmdir "$scratch"; scratch=$(mktemp -d /dev/shm/qlbyfuzz.XXXXXX); }
trap 'rm -rf "$scratch"' EXIT

# One target: its seeds gathered, then libFuzzer for the time given. Writes run/<name>/status.
run_target() {  # name program dict max_len seeds
  local name=$1 program=$2 dict=$3 maxlen=$4 seeds=$5
  local run="$build/run/$name"
  rm -rf "$run/seeds" "$run/artifacts"
  mkdir -p "$run/corpus" "$run/seeds" "$run/artifacts"
  local dirs=() n=0 s
  IFS=';' read -r -a list <<<"$seeds"
  for s in "${list[@]}"; do
    if [ -d "$s" ]; then
      dirs+=("$s")
    elif [ -d "$(dirname "$s")" ]; then
      while IFS= read -r -d '' f; do
        n=$((n + 1))
        cp "$f" "$run/seeds/$n-$(basename "$f")"
      done < <(find "$(dirname "$s")" -type f -iname "$(basename "$s")" -print0)
    fi
  done
  local args=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$run/artifacts/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  [ "$maxlen" != 0 ] && args+=(-max_len="$maxlen")
  local rc=0
  QLBY_FUZZ_SCRATCH="$scratch/$name" "$program" "${args[@]}" "$run/corpus" "${dirs[@]}" "$run/seeds" \
    >"$run/log.txt" 2>&1 || rc=$?
  echo "$rc" >"$run/status"
}

names=()
while IFS='|' read -r name program dict maxlen seeds; do
  [ -n "$name" ] || continue
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  names+=("$name")
  rm -f "$build/run/$name/status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" "$program" "$dict" "$maxlen" "$seeds" &
done <"$manifest"
[ ${#names[@]} -gt 0 ] || { echo "no such target: ${only[*]}" >&2; exit 2; }
echo "=== fuzz: ${#names[@]} targets, ${seconds} s each, $jobs at once"
wait

failed=0
printf '%-16s %-7s %12s %8s %8s %8s %9s\n' target result execs cov ft corpus exec/s
for name in "${names[@]}"; do
  run="$build/run/$name"
  log="$run/log.txt"
  rc=$(cat "$run/status" 2>/dev/null || echo missing)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
  speed=$(sed -n 's/.* exec\/s: \([0-9]*\).*/\1/p' <<<"$done_line")
  artifacts=$(find "$run/artifacts" -type f 2>/dev/null | sort)
  result=ok
  if [ "$rc" != 0 ] || [ -n "$artifacts" ]; then result=FAILED; failed=1; fi
  printf '%-16s %-7s %12s %8s %8s %8s %9s\n' "$name" "$result" "${execs:--}" "${cov:--}" "${ft:--}" "${corp:--}" "${speed:--}"
done
for name in "${names[@]}"; do
  run="$build/run/$name"
  rc=$(cat "$run/status" 2>/dev/null || echo missing)
  artifacts=$(find "$run/artifacts" -type f 2>/dev/null | sort)
  [ "$rc" = 0 ] && [ -z "$artifacts" ] && continue
  echo
  echo "=== $name failed (exit $rc); log: $run/log.txt"
  grep -E 'QLBY-FUZZ ORACLE|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|ALARM: working on the last Unit' \
    "$run/log.txt" | head -5 || tail -20 "$run/log.txt"
  for a in $artifacts; do
    echo "reproducer: $a"
    echo "  replay:   $build/tests/fuzz/fuzz_$name $a"
  done
done
if [ "$failed" != 0 ]; then
  echo "=== fuzz: FAILED"
  exit 1
fi
echo "=== fuzz: every target ran without a finding"
