#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a temporary prefix and checks every desktop file as its tool does.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/kestrafin share/applications/org.orrendal.Kestrafin.desktop \
         share/metainfo/org.orrendal.Kestrafin.metainfo.xml \
         share/icons/hicolor/32x32/apps/kestrafin.png share/icons/hicolor/128x128/apps/kestrafin.png \
         share/man/man1/kestrafin.1; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
file "$prefix/share/icons/hicolor/32x32/apps/kestrafin.png" | grep -q '32 x 32'
desktop-file-validate "$prefix/share/applications/org.orrendal.Kestrafin.desktop"
# The window's WM_CLASS is "kestrafin" (checked on a real X server by tst_EndToEnd).
grep -qx "StartupWMClass=kestrafin" "$prefix/share/applications/org.orrendal.Kestrafin.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.orrendal.Kestrafin.metainfo.xml"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/kestrafin.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
"$prefix/bin/kestrafin" --version | grep -q '^kestrafin '
echo "install layout ok"
