#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build needs (as root, on Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends $(cat .ci/packages.txt)
else
  echo "Run as root (or with sudo) to install: $(tr '\n' ' ' < .ci/packages.txt)" >&2
fi
