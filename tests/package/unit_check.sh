#!/usr/bin/env bash
# Usage: unit_check.sh UNIT_FILE DEVHOST MAX_EXPOSURE
# systemd-analyze verify finds nothing to say about the unit (run on a copy
# that starts the built devhost, since the unit's own is not installed here),
# and its security review rates the service's exposure at MAX_EXPOSURE or
# less (0 is best, 10 worst).
set -euo pipefail
unit=$1
devhost=$2
max_exposure=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s#^ExecStart=/usr/bin/devhost #ExecStart=$devhost #" "$unit" > "$work/devhost.service"
grep -q "^ExecStart=$devhost " "$work/devhost.service" || { echo "no ExecStart=/usr/bin/devhost in $unit" >&2; exit 1; }

said=$(cd "$work" && systemd-analyze verify ./devhost.service 2>&1) || { echo "$said" >&2; exit 1; }
if [ -n "$said" ]; then
  echo "systemd-analyze verify:" >&2
  echo "$said" >&2
  exit 1
fi

review=$(cd "$work" && systemd-analyze security --offline=true --no-pager ./devhost.service 2>&1)
exposure=$(sed -n 's/.*Overall exposure level for devhost.service: \([0-9.]*\).*/\1/p' <<< "$review")
[ -n "$exposure" ] || { echo "$review" >&2; exit 1; }
echo "exposure $exposure; what remains exposed:"
grep '✗' <<< "$review" | sed 's/  */ /g'
awk -v e="$exposure" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }' ||
  { echo "exposure $exposure is over $max_exposure" >&2; exit 1; }
