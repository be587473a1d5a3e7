#!/bin/sh
# SPDX-License-Identifier: MIT
# The firmware's flash image (code and initialised data) must fit the room the board's
# bootloader leaves.
set -eu
size=$1 elf=$2 hex=$3 limit=$4
flash=$("$size" -A "$elf" | awk '$1 == ".text" || $1 == ".data" { sum += $2 } END { print sum }')
echo "firmware: $flash bytes of flash (limit $limit), $(wc -c < "$hex") bytes of .hex"
[ "$flash" -gt 0 ] && [ "$flash" -lt "$limit" ]
