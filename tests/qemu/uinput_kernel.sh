#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the uinput scenarios in a guest. CI must have what the guest needs; elsewhere a
# machine without it skips the test and says what to install.
set -uo pipefail
here=$(dirname "$0")
scenarios=$1

if ! missing=$("$here/run-in-guest.sh" --check 2>&1); then
  if [[ ${CI:-} == true ]]; then
    echo "uinput_kernel: CI must run this test, but: $missing" >&2
    exit 1
  fi
  echo "uinput_kernel: skipped: $missing" >&2
  exit 77
fi
start=$SECONDS
"$here/run-in-guest.sh" --timeout 840 -- "$scenarios"
status=$?
echo "uinput_kernel: guest ran for $((SECONDS - start)) s, status $status"
exit "$status"
