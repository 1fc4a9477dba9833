#!/usr/bin/env bash
# The library's dynamic symbols are exactly the exports built so far
# (exports.txt), and each of them is declared in the public header.
set -euo pipefail
lib=$1 expected=$2 header=$3
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -v '^_' | sort -u)
want=$(sort -u "$expected")
if [ "$actual" != "$want" ]; then
  echo "dynamic symbols differ from $expected:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
for name in $want; do
  grep -Eq "^TW_API [^(]*[ *]$name\(" "$header" || { echo "$name is not declared in $header"; exit 1; }
done
echo "$(echo "$want" | wc -l) exports, as expected"
