#!/usr/bin/env bash
# Usage: build_packages.sh CPACK BUILD_DIR OUT_DIR
# Makes the Debian packages of the build into OUT_DIR, anew.
set -euo pipefail
cpack=$1
build=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
ls "$out"/igntc-plugin_*.deb "$out"/igntc-devhost_*.deb
