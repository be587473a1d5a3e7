#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Runs in the guest (see run-in-guest.sh, with a display device): a Weston session on
# the guest's screen as a user's desktop would have it, then COMMAND inside it.
#
#   weston_session.sh COMMAND [ARG...]
#
# COMMAND runs with WAYLAND_DISPLAY set, and DISPLAY naming Weston's Xwayland when it
# could start. Exits with its status; 1 when the session could not be set up.
set -u
runtime=$XDG_RUNTIME_DIR
log=$TMPDIR/weston.log
fail() {
  echo "weston-session: $*" >&2
  [ -r "$log" ] && sed 's/^/weston-session: weston: /' "$log" >&2
  exit 1
}

# The guest's screen (bochs on qemu's standard VGA), and the keyboard's way in.
for module in drm drm_kms_helper bochs evdev uinput; do
  modprobe "$module" || fail "cannot load $module"
done
[ -e /dev/dri/card0 ] || fail "no DRM device appeared; is the guest started with a display device?"

# libinput takes only the devices udev has initialised. The guest runs chrooted on the
# host's root, which systemd's tools would otherwise refuse to touch.
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon || fail "systemd-udevd did not start"
udevadm trigger --action=add --type=subsystems
udevadm trigger --action=add --type=devices
udevadm settle --timeout=180 || fail "udev did not settle"

# Xwayland keeps its lock file and socket in /tmp, which is the host's and read-only
# here: an overlay gives it a place to write while the host's files stay in view.
xwayland=
if command -v Xwayland >/dev/null && modprobe overlay 2>/dev/null; then
  mkdir -p "$TMPDIR/tmp-upper" "$TMPDIR/tmp-work"
  if mount -t overlay overlay \
    -o "lowerdir=/tmp,upperdir=$TMPDIR/tmp-upper,workdir=$TMPDIR/tmp-work" /tmp; then
    xwayland=--xwayland
  fi
fi
[ -n "$xwayland" ] || echo "weston-session: no Xwayland: X11 clients are not tried" >&2

# No input device exists before the program under test makes one. A key repeat the
# tests can see within a few seconds of a key being held.
cat >"$TMPDIR/weston.ini" <<INI
[core]
require-input=false
idle-time=0
[keyboard]
repeat-delay=400
repeat-rate=10
INI

weston --backend=drm-backend.so --use-pixman --tty=2 --shell=kiosk-shell.so \
  --socket=wayland-1 --config="$TMPDIR/weston.ini" --log="$log" $xwayland &
weston_pid=$!
waited=0
while [ ! -S "$runtime/wayland-1" ]; do
  kill -0 "$weston_pid" 2>/dev/null || fail "weston ended before it was ready"
  [ "$waited" -lt 300 ] || fail "weston made no socket in $waited s"
  sleep 1
  waited=$((waited + 1))
done
echo "weston-session: weston ready after $waited s"

export WAYLAND_DISPLAY=wayland-1
unset DISPLAY
if [ -n "$xwayland" ]; then
  # Weston starts Xwayland itself on the first X client; it says where it listens
  # shortly after its Wayland socket is up.
  display=
  waited=0
  while [ -z "$display" ] && [ "$waited" -lt 120 ]; do
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | tail -n 1)
    [ -n "$display" ] || sleep 1
    waited=$((waited + 1))
  done
  if [ -n "$display" ]; then
    export DISPLAY=$display
  else
    echo "weston-session: Weston named no X display: X11 clients are not tried" >&2
  fi
fi

"$@"
status=$?
kill "$weston_pid" 2>/dev/null
wait "$weston_pid"
if [ "$status" -ne 0 ]; then
  sed 's/^/weston-session: weston: /' "$log" >&2
fi
exit "$status"
