#!/usr/bin/env bash
# Usage: installed_layout.sh CMAKE BUILD_DIR [LAUNCHER...]
# Installs the build under an unusual prefix with DESTDIR and runs the
# installed programs from there with no --plugin: they find the plug-in, its
# profile, their runtime library and the simulator from where they lie, and
# their help names the plug-in they load.
set -euo pipefail
source "$(dirname "$0")/https_fetch.sh"
cmake=$1
build=$2
shift 2
launcher=("$@")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage "$cmake" --install "$build" --prefix /opt/site > /dev/null
bin=$stage/opt/site/bin
plugin=$stage/opt/site/lib/igntc/libigntc.so
fail() { echo "installed_layout: $*" >&2; exit 1; }

# A cross build's programs run under the emulator, which cannot start a child
# of the target's kind by itself.
if [ ${#launcher[@]} -gt 0 ]; then
  export DEVHOST_SIMULATOR="${launcher[*]} $bin/igntc-sim"
fi
cd "$stage"
"${launcher[@]}" "$bin/devhost" -h | grep -qF "devhost loads $plugin" ||
  fail "devhost -h does not name $plugin"
"${launcher[@]}" "$bin/igntc-history" -h | grep -qF "Without --plugin: $plugin." ||
  fail "igntc-history -h does not name $plugin"

events=$("${launcher[@]}" "$bin/devhost" --simulate --rounds 2 --events - \
  --event-kinds state,history --history "$stage/history.db" 2> "$stage/stderr") ||
  fail "installed devhost failed: $(cat "$stage/stderr")"
grep -q '"state":"current"' <<< "$events" || fail "no round completed: $events"
[ "$(grep -c '"event":"history"' <<< "$events")" -eq 2 ] || fail "not 2 records stored: $events"

# HTTPS: the installed devhost loads the libraries that give civetweb
# OpenSSL 3 from its own lib folder.
https_certificate "$stage"
answer=$(https_devices "$stage/cert.pem" "$stage/https.err" "${launcher[@]}" "$bin/devhost" \
  --simulate --rounds 100 --interval 0.2 --events /dev/null --http 0 \
  --http-cert "$stage/cert.pem" --http-key "$stage/key.pem") || fail "$answer"
grep -q '"devices":\[' <<< "$answer" || fail "no devices over HTTPS: $answer"

# igntc-history replays the alarms through the installed plug-in.
"${launcher[@]}" "$bin/igntc-history" --alarms "$stage/history.db" > /dev/null ||
  fail "installed igntc-history cannot replay the alarms"
echo "installed under /opt/site: devhost, igntc-sim and igntc-history find what they need," \
  "HTTPS too"
