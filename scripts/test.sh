#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need (as root), builds one preset (debug by default) with the
# test suite, and the benchmarks where the preset allows them, and runs the whole suite;
# any failure, warning-as-error or unexpected output fails it. Arguments after the
# preset go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-packages.sh build tests guest
preset=${1:-debug}
shift || true
options=(-DKESTRAFIN_BUILD_TESTS=ON)
# The sanitizer presets leave the benchmarks out; the others build them so that they
# keep compiling.
case $preset in
  debug | release) options+=(-DKESTRAFIN_BUILD_BENCH=ON) ;;
esac
cmake --preset "$preset" "${options[@]}"
cmake --build --preset "$preset"
ctest --preset "$preset" --parallel "$(nproc)" "$@"
# The code must stay as clang-format writes it.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
