#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the Weston scenarios in a guest with a screen. CI must have what the guest and
# the session need; elsewhere a machine without it skips the test and says what to
# install.
set -uo pipefail
here=$(dirname "$0")
scenarios=$1

missing=$("$here/run-in-guest.sh" --check 2>&1) || true
for tool in weston weston-eventdemo Xwayland xev stdbuf udevadm; do
  command -v "$tool" >/dev/null || missing+=" $tool"
done
[[ -x /lib/systemd/systemd-udevd ]] || missing+=" systemd-udevd (udev)"
if [[ -n $missing ]]; then
  if [[ ${CI:-} == true ]]; then
    echo "wayland_kernel: CI must run this test, but missing: $missing" >&2
    exit 1
  fi
  echo "wayland_kernel: skipped: missing $missing" >&2
  exit 77
fi
start=$SECONDS
# qemu's standard VGA, which the guest drives through its bochs DRM driver.
KESTRAFIN_GUEST_MEMORY=${KESTRAFIN_GUEST_MEMORY:-1536} \
  "$here/run-in-guest.sh" --timeout 1140 --device VGA -- "$here/weston_session.sh" "$scenarios"
status=$?
echo "wayland_kernel: guest ran for $((SECONDS - start)) s, status $status"
exit "$status"
