#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of the lists named (build, tests, guest, package: the
# files in .ci/packages/), as root on Debian 12. Lists already installed cost no apt
# run, so the scripts that call this stay quick on a set-up machine; without root it
# only says what is missing.
#
#   scripts/install-packages.sh build [tests guest package]
set -euo pipefail
cd "$(dirname "$0")/.."
packages=()
for list in "$@"; do
  file=.ci/packages/$list.txt
  [[ -f $file ]] || { echo "install-packages: no list $file" >&2; exit 2; }
  mapfile -t -O "${#packages[@]}" packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$file")
done
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Run as root (or with sudo) to install: ${missing[*]}" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
