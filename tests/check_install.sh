#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a temporary prefix and checks every desktop file as its tool does, then
# into /usr under a DESTDIR as the package's build does.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
root=$(mktemp -d)
trap 'rm -rf "$prefix" "$root"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
icons=share/icons/hicolor
sizes="16 24 32 48 64 128"
doc=share/doc/kestrafin
for f in bin/kestrafin share/applications/org.orrendal.Kestrafin.desktop \
         share/metainfo/org.orrendal.Kestrafin.metainfo.xml \
         $(for s in $sizes; do echo "$icons/${s}x$s/apps/kestrafin.png"; done) \
         $icons/scalable/apps/kestrafin.svg \
         share/man/man1/kestrafin.1 $doc/copyright $doc/changelog \
         lib/udev/rules.d/60-kestrafin-uinput.rules lib/modules-load.d/kestrafin.conf; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
for s in $sizes; do
  size=$(identify -format '%wx%h' "$prefix/$icons/${s}x$s/apps/kestrafin.png")
  [ "$size" = "${s}x$s" ] || { echo "the ${s}x$s icon is $size"; exit 1; }
done
# The window icon is the 32 px one, and it keeps to 16 colours.
colours=$(identify -format '%k' "$prefix/$icons/32x32/apps/kestrafin.png")
[ "$colours" -le 16 ] || { echo "the 32 px icon has $colours colours"; exit 1; }
rsvg-convert "$prefix/$icons/scalable/apps/kestrafin.svg" >/dev/null
head -n1 "$prefix/$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
changelog_version=$(dpkg-parsechangelog -l "$prefix/$doc/changelog" -S Version)
desktop-file-validate "$prefix/share/applications/org.orrendal.Kestrafin.desktop"
# The window's WM_CLASS is "kestrafin" (checked on a real X server by tst_EndToEnd).
grep -qx "StartupWMClass=kestrafin" "$prefix/share/applications/org.orrendal.Kestrafin.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.orrendal.Kestrafin.metainfo.xml"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/kestrafin.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
version=$("$prefix/bin/kestrafin" --version)
[ "$version" = "kestrafin $changelog_version" ] ||
  { echo "the program says '$version', the changelog $changelog_version"; exit 1; }
# Installed into /usr, as the package's build does (through DESTDIR), the rule goes to
# udev's own directory and nowhere else, and the module list where systemd reads it.
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
udevdir=$(pkg-config --variable=udevdir udev 2>/dev/null || true)
rules=$(cd "$root" && find . -name 60-kestrafin-uinput.rules | sed 's|^\.||')
[ "$rules" = "${udevdir:-/lib/udev}/rules.d/60-kestrafin-uinput.rules" ] ||
  { echo "a /usr install puts the udev rule at '$rules', udev reads ${udevdir:-/lib/udev}/rules.d"; exit 1; }
[ -e "$root/usr/lib/modules-load.d/kestrafin.conf" ] ||
  { echo "a /usr install has no /usr/lib/modules-load.d/kestrafin.conf"; exit 1; }
echo "install layout ok"
