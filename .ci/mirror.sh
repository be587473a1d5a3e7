# SPDX-License-Identifier: MIT
# Sourced by the stages that build a Debian 12 root: sets mirror and security to the
# archive apt on this machine uses, so the root comes from the same place.
mirror=$(
  {
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs:[[:space:]]*//p'
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\)[[:space:]]\+bookworm[[:space:]].*/\2/p'
  } | tr ' ' '\n' | grep -E '/debian/?$' | head -n 1 || true
)
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian*}/debian-security
# An if, not an &&: a false test as the file's last word would fail the sourcing.
if [[ $mirror == */debian/ ]]; then
  security+=/
fi
