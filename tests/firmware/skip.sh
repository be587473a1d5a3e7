#!/bin/sh
# SPDX-License-Identifier: MIT
# Stands in for a firmware test that cannot be built here: a skip, except in CI.
if [ "${CI:-}" = true ]; then
  echo "$1: CI must run this test, but $2" >&2
  exit 1
fi
echo "$1: skipped: $2" >&2
exit 77
