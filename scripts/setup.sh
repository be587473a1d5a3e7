#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and running the program need (as root, on
# Debian 12). The test suite's, the package's and the qemu guest's come with the scripts
# that use them (test.sh, package.sh).
set -euo pipefail
exec "$(dirname "$0")/install-packages.sh" build
