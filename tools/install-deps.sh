#!/usr/bin/env bash
# Installs the Debian packages listed in tools/deps.d/*.txt that are missing,
# then marks the tree's .deps-installed: make runs this script again only
# once the lists, the script or the installed packages changed since.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mark=$here/../.deps-installed
wanted=$(cat "$here"/deps.d/*.txt | sed -e 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
# One query for all: a package dpkg does not know is not listed.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' $wanted 2>/dev/null | awk '$1 == "ii" { print $2 }' | sort -u || true)
mapfile -t missing < <(comm -23 <(echo "$wanted") <(echo "$installed"))
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Servers we install (squid) are started by the tests themselves, never as services.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod +x "$policy"
    trap '$sudo rm -f "$policy"' EXIT
  fi
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
touch "$mark"
