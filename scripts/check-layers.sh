#!/usr/bin/env bash
# Checks that the modules stay in their layers: a module includes only headers of its own folder
# and of the modules below it. The layer order, lowest first, is QLBY_MODULES in CMakeLists.txt;
# of two modules of one level the later one may use the earlier one, never the reverse. Every
# include that breaks the order is printed as "file:line: include" and the check fails.
#
#   scripts/check-layers.sh [REPOSITORY]      (default: the repository of this script)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

order_line=$(sed -n 's/^set(QLBY_MODULES \(.*\))$/\1/p' "$root/CMakeLists.txt")
read -r -a order <<<"$order_line"
if [ ${#order[@]} -eq 0 ]; then
  echo "check-layers: no set(QLBY_MODULES ...) line in $root/CMakeLists.txt" >&2
  exit 2
fi
declare -A rank
for i in "${!order[@]}"; do
  rank[${order[$i]}]=$i
done

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)/'
broken=0
for module in "${order[@]}"; do
  if [ ! -d "$root/$module" ]; then
    echo "check-layers: module folder $module/ is missing" >&2
    exit 2
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    [[ $text =~ $include_re ]] || continue
    used=${BASH_REMATCH[1]}
    [ -n "${rank[$used]+set}" ] || continue
    if (( rank[$used] > rank[$module] )); then
      echo "${file#"$root"/}:$line: $text    ($module must not use $used, which lies above it)"
      broken=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$root/$module" || true)
done

if (( broken )); then
  echo "check-layers: includes against the layer order ${order[*]}" >&2
  exit 1
fi
echo "check-layers: ${#order[@]} modules in layer order: ${order[*]}"
