#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a temporary prefix and checks every desktop file as its tool does.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
icons=share/icons/hicolor
sizes="16 24 32 48 64 128"
for f in bin/kestrafin share/applications/org.orrendal.Kestrafin.desktop \
         share/metainfo/org.orrendal.Kestrafin.metainfo.xml \
         $(for s in $sizes; do echo "$icons/${s}x$s/apps/kestrafin.png"; done) \
         $icons/scalable/apps/kestrafin.svg \
         share/man/man1/kestrafin.1; do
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
desktop-file-validate "$prefix/share/applications/org.orrendal.Kestrafin.desktop"
# The window's WM_CLASS is "kestrafin" (checked on a real X server by tst_EndToEnd).
grep -qx "StartupWMClass=kestrafin" "$prefix/share/applications/org.orrendal.Kestrafin.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.orrendal.Kestrafin.metainfo.xml"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/kestrafin.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
"$prefix/bin/kestrafin" --version | grep -q '^kestrafin '
echo "install layout ok"
