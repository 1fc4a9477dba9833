#!/usr/bin/env bash
# Installs with apt-get whatever the build, the tests and the demo need and
# the machine lacks (run as root).
set -euo pipefail
packages=(cmake ninja-build g++ g++-multilib clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev libsnmp-dev snmpd snmp libcurl4-openssl-dev apache2 iproute2 python3
          openssl binutils util-linux mount pkg-config file locales)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
