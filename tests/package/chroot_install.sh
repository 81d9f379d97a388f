#!/usr/bin/env bash
# Usage: chroot_install.sh PACKAGE_DIR CACHE_DIR
# Installs both packages with apt-get install ./*.deb into a fresh Debian 12
# root made with debootstrap from this machine's Debian mirror, then runs the
# installed devhost, as the service's user, against the installed simulator
# with no --plugin, and igntc-history on what it stored. The base system is
# kept as a tarball in CACHE_DIR, so a rerun does not fetch it again.
# Skips (status 77) when not root or when the mirror cannot be reached.
set -euo pipefail
source "$(dirname "$0")/https_fetch.sh"
packages=$(cd "$1" && pwd)
cache=$2
skip() { echo "chroot_install: skipped: $*"; exit 77; }
fail() { echo "chroot_install: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root"
# The first Debian mirror apt uses here (deb822 URIs: or a one-line deb entry).
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
  sed -n 's#^URIs:[[:space:]]*\(http[^[:space:]]*/debian\)/*$#\1#p' | head -1)
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list 2>/dev/null |
    sed -n 's#^deb[[:space:]]\+\(http[^[:space:]]*/debian\)/*[[:space:]]\+bookworm[[:space:]].*#\1#p' | head -1)
fi
[ -n "$mirror" ] || skip "no Debian mirror in /etc/apt/sources.list*"
wget -q --spider --timeout=20 --tries=2 "$mirror/dists/bookworm/Release" ||
  skip "the mirror $mirror cannot be reached"

mkdir -p "$cache"
tarball=$cache/bookworm-minbase.tgz
work=$(mktemp -d /var/tmp/igntc-chroot.XXXXXX)
root=$work/root
cleanup() {
  for mounted in "$root/dev/pts" "$root/proc"; do
    if mountpoint -q "$mounted"; then umount "$mounted"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
if [ ! -s "$tarball" ]; then
  echo "making the base system tarball from $mirror"
  debootstrap --variant=minbase --make-tarball="$tarball.part" bookworm "$work/make" "$mirror" \
    > "$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap --make-tarball failed"; }
  mv "$tarball.part" "$tarball"
  rm -rf "$work/make"
fi
debootstrap --variant=minbase --unpack-tarball="$tarball" bookworm "$root" "$mirror" \
  > "$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
mount -t proc proc "$root/proc"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" "$@"; }

mkdir -p "$root/tmp/packages"
cp "$packages"/igntc-plugin_*.deb "$packages"/igntc-devhost_*.deb "$root/tmp/packages/"
in_root apt-get update -qq
in_root sh -c 'cd /tmp/packages && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./*.deb' \
  > "$work/apt.log" 2>&1 || { tail -30 "$work/apt.log" >&2; fail "apt-get install ./*.deb failed"; }

# What postinst made: the user in dialout, the state directory, the config.
in_root id -nG devhost | grep -qw dialout || fail "devhost is not in dialout: $(in_root id devhost)"
[ "$(in_root stat -c '%U:%G %a' /var/lib/igntc)" = "devhost:devhost 750" ] ||
  fail "/var/lib/igntc is $(in_root stat -c '%U:%G %a' /var/lib/igntc)"
in_root dpkg-query -W -f='${Conffiles}\n' igntc-devhost | grep -q '/etc/igntc/devhost.json' ||
  fail "/etc/igntc/devhost.json is no conffile"

# The installed devhost as the service runs it, against the installed simulator.
events=$(in_root setpriv --reuid=devhost --regid=devhost --init-groups \
  /usr/bin/devhost --simulate --rounds 3 --events - --event-kinds state,history \
  --history /var/lib/igntc/history.db 2> "$work/devhost.err") ||
  fail "installed devhost failed: $(cat "$work/devhost.err")"
grep -q '"state":"current"' <<< "$events" || fail "no round completed: $events"
[ "$(grep -c '"event":"history"' <<< "$events")" -eq 3 ] || fail "not 3 records stored: $events"
in_root /usr/bin/igntc-history /var/lib/igntc/history.db | grep -q . ||
  fail "igntc-history read nothing"
# The shipped config lists no device: the service would not start on it.
if in_root /usr/bin/devhost --config /etc/igntc/devhost.json 2> "$work/config.err"; then
  fail "devhost started on the shipped config"
fi
grep -q 'non-empty "devices"' "$work/config.err" || fail "$(cat "$work/config.err")"

# HTTPS where only libssl3 is installed, not the libssl-dev whose links
# civetweb opens: devhost brings its own. Fetched from outside the root.
! in_root dpkg-query -W libssl-dev > /dev/null 2>&1 || fail "libssl-dev is installed in the root"
https_certificate "$root/tmp"
chmod 644 "$root/tmp/key.pem"
answer=$(https_devices "$root/tmp/cert.pem" "$work/https.err" in_root setpriv --reuid=devhost \
  --regid=devhost --init-groups /usr/bin/devhost --simulate --rounds 100 --interval 0.2 \
  --events /dev/null --http 0 --http-cert /tmp/cert.pem --http-key /tmp/key.pem) || fail "$answer"
grep -q '"devices":\[' <<< "$answer" || fail "no devices over HTTPS: $answer"

# A site's own config is kept when the package is installed again.
echo '{"devices": [{"port": "/dev/ttyUSB0"}]}' > "$root/etc/igntc/devhost.json"
in_root sh -c 'dpkg -i /tmp/packages/igntc-devhost_*.deb' > /dev/null 2>&1 || fail "reinstall failed"
grep -q ttyUSB0 "$root/etc/igntc/devhost.json" || fail "the site's config was replaced"
echo "installed into a fresh Debian 12 root: devhost polled the simulator, history stored and read," \
  "HTTPS served with libssl3 alone"
