#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release preset and a Debian package of it; with --install (as root) also
# installs the package with apt and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release -DKESTRAFIN_BUILD_TESTS=OFF -DKESTRAFIN_BUILD_BENCH=OFF
cmake --build --preset release --parallel "$(nproc)"
(cd build/release && cpack -G DEB)
deb=$(ls build/release/kestrafin_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends
if [ "${1:-}" = --install ]; then
  apt-get install -y "./$deb"
  kestrafin --version
fi
