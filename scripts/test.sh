#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds one preset (debug by default) and runs the whole test suite; any failure,
# warning-as-error or unexpected output fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-debug}
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$(nproc)"
shift || true
ctest --preset "$preset" --parallel "$(nproc)" "$@"
# The code must stay as clang-format writes it.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
