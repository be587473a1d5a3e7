#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release preset with the benchmarks and runs them: one sample's cost, then
# kestrafin side by side with a scripted baseline and the XTest floor on a private
# Xvfb. Prints tables; writes bench-results.json. Figures, never pass/fail.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends python3-serial python3-xlib >/dev/null
fi
cmake --preset release -DKESTRAFIN_BUILD_TESTS=ON -DKESTRAFIN_BUILD_BENCH=ON
cmake --build --preset release --parallel "$(nproc)"
build/release/bench/bench_sample
build/release/bench/padbench --kestrafin build/release/kestrafin \
  --baseline bench/baseline_pad.py --bare build/release/bench/bare_window \
  --json bench-results.json "$@"
