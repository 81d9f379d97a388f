#!/usr/bin/env bash
# Usage: check_needed.sh READELF LIBRARY ALLOWED...
# Fails unless every NEEDED entry of LIBRARY's dynamic section is one of
# ALLOWED. The host process supplies everything else the library uses.
set -euo pipefail
readelf=$1
library=$2
shift 2

needed=$("$readelf" -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ -z "$needed" ]; then
  echo "$library: no NEEDED entries read" >&2
  exit 1
fi

extra=$(comm -23 <(echo "$needed") <(printf '%s\n' "$@" | sort))
if [ -n "$extra" ]; then
  echo "$library needs libraries a host does not promise:" >&2
  echo "$extra" >&2
  exit 1
fi
echo "$library needs only:" $needed
