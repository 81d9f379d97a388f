#!/usr/bin/env bash
# Usage: check_exports.sh NM LIBRARY SYMBOL...
# Fails unless LIBRARY's dynamic symbol table defines exactly SYMBOL..., each as
# a function under its plain (C linkage) name.
set -euo pipefail
nm=$1
library=$2
shift 2

actual=$("$nm" -D --defined-only --format=posix "$library" | awk '{ print $1, $2 }' | sort)
wanted=$(for symbol in "$@"; do echo "$symbol T"; done | sort)

if [ "$actual" != "$wanted" ]; then
  echo "$library exports:" >&2
  echo "$actual" >&2
  echo "expected only:" >&2
  echo "$wanted" >&2
  exit 1
fi
echo "$library exports only: $*"
