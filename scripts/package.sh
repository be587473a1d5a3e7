#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release preset with Debian's hardening flags in build/package and makes a
# Debian package of it; with --install (as root) also installs the package with apt and
# runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package
# The flags Debian's own packages are built with, bindnow and fortify included. They are
# given on the command line, not through the environment, which CMake reads only when
# a build tree is first made.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Every time stamp in the package is the last commit's, so the same tree gives the same
# bytes (CPack's archives and gzip -n both follow it).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
  export SOURCE_DATE_EPOCH
fi
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset release -B "$build" -DKESTRAFIN_BUILD_TESTS=OFF -DKESTRAFIN_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/kestrafin_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/kestrafin_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends
if [ "${1:-}" = --install ]; then
  apt-get install -y "./$deb"
  kestrafin --version
fi
