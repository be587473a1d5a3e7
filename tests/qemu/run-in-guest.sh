#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs one command in a throw-away virtual machine whose kernel has uinput: this
# machine's kernel under qemu, a busybox initramfs built here, and this machine's root
# shared read-only, so the command sees the same binaries and libraries as the host.
#
#   run-in-guest.sh [--keep-console FILE] [--timeout SECONDS] [--device QEMU-DEVICE]...
#                   -- COMMAND [ARG...]
#   run-in-guest.sh --check     # says what is missing, if anything, and exits 125 then
#
# The command runs as root in the guest, in the current directory, with a writable
# tmpfs on /run (TMPDIR=/run/tmp). Its output is printed; the script exits with the
# command's status, or 125 when the guest could not be run (kernel, busybox or qemu
# missing, no status line before the timeout).
set -euo pipefail

timeout_seconds=300
console_copy=
check_only=false
extra_devices=()
while (($#)); do
  case $1 in
    --check) check_only=true; shift ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    --keep-console) console_copy=$2; shift 2 ;;
    --device) extra_devices+=(-device "$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "run-in-guest: unknown option $1" >&2; exit 125 ;;
  esac
done
if (($# == 0)) && ! $check_only; then
  echo "run-in-guest: no command given" >&2
  exit 125
fi

kernel_version=${KESTRAFIN_GUEST_KERNEL:-$(uname -r)}
kernel=/boot/vmlinuz-$kernel_version
if [[ ! -r $kernel ]]; then
  # A container reports its host's kernel; take the newest one installed here instead.
  kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
  kernel_version=${kernel#/boot/vmlinuz-}
fi
modules=/lib/modules/$kernel_version
busybox=$(command -v busybox || true)
qemu=$(command -v qemu-system-x86_64 || true)
missing=()
[[ -r $kernel && -d $modules ]] || missing+=("a kernel in /boot with its modules (linux-image-amd64)")
[[ -n $busybox ]] && file -L "$busybox" | grep -q 'statically linked' \
  || missing+=("a static busybox (busybox-static)")
[[ -n $qemu ]] || missing+=("qemu-system-x86_64 (qemu-system-x86)")
command -v cpio >/dev/null || missing+=("cpio")
if ((${#missing[@]})); then
  printf 'run-in-guest: missing %s\n' "${missing[@]}" >&2
  exit 125
fi
$check_only && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrafin-guest.XXXXXX")
qemu_pid=
cleanup() {
  if [[ -n $qemu_pid ]]; then kill "$qemu_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

root=$work/initramfs
mkdir -p "$root/bin" "$root/modules" "$root/host"
cp "$busybox" "$root/bin/busybox"

# The order matters: each module needs the ones before it. A module built into the
# kernel has no file and is skipped.
for name in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci \
  9pnet 9pnet_virtio netfs fscache 9p evdev uinput; do
  file=$(find "$modules/kernel" -name "$name.ko" -o -name "$name.ko.xz" -o -name "$name.ko.zst" \
    | head -n 1)
  [[ -n $file ]] && cp "$file" "$root/modules/" && echo "$(basename "$file")" >>"$root/modules/order"
done

# The command as a script for the guest's /bin/sh, every argument single-quoted.
quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
{
  # What the test run was told (CI, the sanitizers' options) reaches the guest too.
  for name in CI ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS LSAN_OPTIONS; do
    [[ -n ${!name:-} ]] && printf 'export %s=%s\n' "$name" "$(quote "${!name}")"
  done
  printf 'cd %s || exit 125\n' "$(quote "$PWD")"
  printf 'exec'
  for arg in "$@"; do printf ' %s' "$(quote "$arg")"; done
  printf '\n'
} >"$root/command"

cat >"$root/init" <<'INIT'
#!/bin/busybox sh
# PID 1 of the guest. There is no /dev/console in an archive built without root, so
# the output goes to the console only once devtmpfs is up.
bb=/bin/busybox
$bb mkdir -p /dev /proc /sys
$bb mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
$bb mount -t proc proc /proc
$bb mount -t sysfs sysfs /sys
while read -r module; do
  $bb insmod "/modules/$module" || echo "guest: cannot load $module"
done </modules/order
if ! $bb mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=262144 host /host; then
  echo "KESTRAFIN-GUEST-STATUS 125"
  $bb poweroff -f
fi
$bb mount -t proc proc /host/proc
$bb mount -t sysfs sysfs /host/sys
$bb mount -t devtmpfs devtmpfs /host/dev
$bb mkdir -p /host/dev/pts
$bb mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /host/dev/pts
$bb ln -sf pts/ptmx /host/dev/ptmx 2>/dev/null
# The place to write goes over /run, not /tmp: the tree under test may well live in
# the host's /tmp (a CI clone), and a tmpfs there would hide it.
$bb mount -t tmpfs -o mode=1777 tmpfs /host/run
$bb mkdir -p -m 1777 /host/run/tmp
$bb mkdir -p -m 0700 /host/run/tmp/runtime
$bb cp /command /host/run/.guest-command
# Without a clock source of its own the guest starts in 1970; some tools warn about it.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/run/tmp TMPDIR=/run/tmp XDG_RUNTIME_DIR=/run/tmp/runtime LANG=C.UTF-8 \
  $bb chroot /host /bin/sh /run/.guest-command
echo "KESTRAFIN-GUEST-STATUS $?"
$bb sync
$bb poweroff -f
INIT
chmod 0755 "$root/init" "$root/bin/busybox"

(cd "$root" && find . -print0 | cpio --null --create --format=newc --owner=0:0 --quiet) \
  | gzip -1 >"$work/initramfs.cpio.gz"

console=$work/console.log
: >"$console"
timeout --kill-after=10 "$timeout_seconds" "$qemu" \
  -accel tcg -m "${KESTRAFIN_GUEST_MEMORY:-1024}" -smp 1 \
  -nodefaults -display none -no-reboot \
  "${extra_devices[@]}" \
  -kernel "$kernel" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
  -serial "file:$console" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  </dev/null &
qemu_pid=$!
qemu_status=0
wait "$qemu_pid" || qemu_status=$?
qemu_pid=

[[ -n $console_copy ]] && cp "$console" "$console_copy"
tr -d '\r' <"$console" | grep -v -e '^KESTRAFIN-GUEST-STATUS ' -e 'reboot: Power down' || true
status=$(tr -d '\r' <"$console" | sed -n 's/^KESTRAFIN-GUEST-STATUS \([0-9]*\)$/\1/p' | tail -n 1)
if [[ -z $status ]]; then
  echo "run-in-guest: the guest ended without a status (qemu exit $qemu_status)" >&2
  exit 125
fi
exit "$status"
