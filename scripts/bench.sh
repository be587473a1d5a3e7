#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release preset with the benchmarks and runs them: one sample's cost, then
# kestrafin side by side with a scripted baseline and the XTest floor on a private
# Xvfb. Prints tables; writes bench-results.json. Figures, never pass/fail.
set -euo pipefail
cd "$(dirname "$0")/.."
# The benchmarks build on the tests' fixtures and Google Benchmark.
./scripts/install-packages.sh build tests
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update >/dev/null
  apt-get install -y --no-install-recommends python3-serial python3-xlib valgrind >/dev/null
fi
cmake --preset release -DKESTRAFIN_BUILD_TESTS=ON -DKESTRAFIN_BUILD_BENCH=ON
cmake --build --preset release
build/release/bench/bench_sample
# Instructions are counted only while a sample travels; the program says how many did.
if ! command -v valgrind >/dev/null; then
  echo "instructions per sample: skipped (install valgrind)"
else
  for changes in 1 8; do
    callgrind_out=$(mktemp)
    applied=$(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$callgrind_out" \
      build/release/bench/sample_instructions --changes "$changes" 2>/dev/null |
      sed -n 's/^samples //p')
    total=$(sed -n 's/^totals: //p' "$callgrind_out")
    rm -f "$callgrind_out"
    echo "instructions per sample changing $changes indicator(s) (callgrind, $applied samples):" \
      "$((total / applied))"
  done
fi
build/release/bench/frame_times
build/release/bench/guardian_idle --kestrafin build/release/kestrafin
build/release/bench/padbench --kestrafin build/release/kestrafin \
  --baseline bench/baseline_pad.py --bare build/release/bench/bare_window \
  --json bench-results.json "$@"
build/release/bench/replugbench --kestrafin build/release/kestrafin
build/release/bench/dialogbench --kestrafin build/release/kestrafin
build/release/bench/follow_latency

