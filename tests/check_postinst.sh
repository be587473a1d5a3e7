#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package's postinst as dpkg runs it, with stand-ins for modprobe and udevadm: it
# loads uinput and applies the rule where it can, and never fails an install where it
# cannot (a chroot or container with no udev, no modules, tools that refuse).
set -uo pipefail
postinst=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A folder of stand-ins that log their arguments and end with the given status.
standins() {
  local dir=$work/$1 status=$2
  mkdir -p "$dir"
  for tool in modprobe udevadm; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit %s\n' "$tool" "$work" "$status" \
      >"$dir/$tool"
    chmod +x "$dir/$tool"
  done
  echo "$dir"
}

# Whether udev runs is told by /run/udev. A private mount namespace with a fresh /run
# shows both cases on any machine (as root); without one, only this machine's case.
with_udev() {
  unshare --mount /bin/sh -c 'mount -t tmpfs tmpfs /run && mkdir /run/udev && exec "$@"' sh "$@"
}
without_udev() {
  unshare --mount /bin/sh -c 'mount -t tmpfs tmpfs /run && exec "$@"' sh "$@"
}
namespaces=true
if ! with_udev true 2>/dev/null; then
  echo "no private mount namespace here: only this machine's udev case is tried"
  namespaces=false
  with_udev() { "$@"; }
  without_udev() { "$@"; }
fi
trigger=
[[ -e /dev/uinput ]] && trigger=";udevadm trigger --action=change /dev/uinput"
working=$(standins working 0):/usr/bin:/bin
refusing=$(standins refusing 1):/usr/bin:/bin

# name | udev running | argument | PATH | calls wanted ("" for none); exit 0 always
cases=(
  "no tools at all|without|configure|$work/empty|"
  "no tools, udev running|with|configure|$work/empty|"
  "a container: no udev|without|configure|$working|modprobe uinput"
  "udev running|with|configure|$working|modprobe uinput;udevadm control --reload$trigger"
  "every tool refuses|with|configure|$refusing|modprobe uinput;udevadm control --reload$trigger"
  "an aborted upgrade touches nothing|with|abort-upgrade|$working|"
)
mkdir -p "$work/empty"
for row in "${cases[@]}"; do
  IFS='|' read -r name udev argument path want_calls <<<"$row"
  rm -f "$work/calls"
  here=without
  [[ -d /run/udev ]] && here=with
  if ! $namespaces && [[ $udev != "$here" ]]; then
    echo "SKIP: $name"
    continue
  fi
  if ! "${udev}_udev" env PATH="$path" /bin/sh "$postinst" "$argument" >"$work/out" 2>&1; then
    echo "FAIL: $name: the postinst failed"
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
    continue
  fi
  calls=$([[ -e $work/calls ]] && paste -sd ';' "$work/calls")
  if [[ $calls != "$want_calls" ]]; then
    echo "FAIL: $name: calls '$calls', wanted '$want_calls'"
    failures=$((failures + 1))
  else
    echo "PASS: $name"
  fi
done
exit $((failures > 0))
