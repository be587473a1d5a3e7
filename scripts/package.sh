#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from debian/ with dpkg-buildpackage and leaves it as
# build/package/kestrafin_VERSION_ARCH.deb; with --install (as root) also installs the
# package with apt and runs it. As root it first installs what it needs (debhelper,
# lintian: .ci/packages/package.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "" | --install) ;;
  *) echo "usage: $0 [--install]" >&2; exit 2 ;;
esac
./scripts/install-packages.sh build package
if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null; then
  echo "package.sh: dpkg-buildpackage and debhelper are needed: run this as root once" >&2
  exit 1
fi
out=build/package
# Every time stamp in the package is the last commit's, so the same tree gives the same
# bytes. Outside a git checkout the changelog's date stands in.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -S Timestamp)
  export SOURCE_DATE_EPOCH
fi
case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac

# dpkg-buildpackage works inside the tree it builds (debian/kestrafin, obj-*) and writes
# the package beside it, so it builds a copy of the tree as it stands, edits not yet
# committed included, and the package lands in build/package. The copy's files all bear
# the commit's time: dpkg-deb only lowers later times to it, and a file's time would
# otherwise be when this checkout happened to write it.
src=$out/kestrafin-$(dpkg-parsechangelog -S Version)
rm -rf "$out"
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done |
    tar --null --files-from=- --mtime="@$SOURCE_DATE_EPOCH" -cf -
else
  tar --exclude=./build --exclude=./.git --mtime="@$SOURCE_DATE_EPOCH" -cf - .
fi | tar -xf - -C "$src"
(cd "$src" && dpkg-buildpackage -b --no-sign)
rm -rf "$src"

deb=$(ls "$out"/kestrafin_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends
if [ "${1:-}" = --install ]; then
  apt-get install -y "./$deb"
  kestrafin --version
fi
