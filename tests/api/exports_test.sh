#!/usr/bin/env bash
# The library's dynamic symbols are exactly the exports listed (exports.txt,
# less the web-interface ones in a build without them), each declared in the
# public header; with "all" the header declares no function beyond them.
set -euo pipefail
lib=$1 expected=$2 header=$3 mode=${4:-}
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
if [ "$mode" = all ]; then
  declared=$(grep -Eo '^TW_API [^(]*[ *][A-Za-z_0-9]+\(' "$header" | sed -E 's/.*[ *]([A-Za-z_0-9]+)\($/\1/' | sort -u)
  if [ "$declared" != "$want" ]; then
    echo "the header declares other functions than the library exports:"
    diff <(echo "$want") <(echo "$declared") || true
    exit 1
  fi
fi
echo "$(echo "$want" | wc -l) exports, as expected"
