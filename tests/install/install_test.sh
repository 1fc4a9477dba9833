#!/usr/bin/env bash
# Installs the built library into a fresh prefix and builds an example
# against that copy twice: with pkg-config and with the CMake package. Each
# program must load the installed libtarnwick.so.2 and run.
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d /tmp/tw-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
example=$source/examples/get_mibs.c

cmake --install "$build" --prefix "$prefix/usr" >/dev/null
test -f "$prefix/usr/include/tarnwick.h"
soname=$(objdump -p "$prefix/usr/lib/libtarnwick.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libtarnwick.so.2 ] || { echo "SONAME is '$soname'"; exit 1; }

check_runs() {  # program
  local loaded
  loaded=$(LD_LIBRARY_PATH=$prefix/usr/lib ldd "$1" | awk '/libtarnwick/ {print $3}')
  case "$loaded" in
    "$prefix"/usr/lib/libtarnwick.so.2) ;;
    *) echo "$1 loads '$loaded', not the installed copy"; exit 1 ;;
  esac
  # Without arguments the example prints its usage and exits with 2.
  local rc=0
  LD_LIBRARY_PATH=$prefix/usr/lib "$1" >/dev/null 2>&1 || rc=$?
  [ "$rc" = 2 ] || { echo "$1 exited with $rc"; exit 1; }
}

# pkg-config
cc -std=c99 -Wall -Wextra -pedantic -Werror "$example" -o "$prefix/get_mibs_pc" \
  $(PKG_CONFIG_PATH=$prefix/usr/lib/pkgconfig pkg-config --cflags --libs tarnwick)
check_runs "$prefix/get_mibs_pc"

# CMake package
cmake -S "$source/tests/install/consumer" -B "$prefix/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix/usr" -DEXAMPLE="$example" >/dev/null
ninja -C "$prefix/consumer" >/dev/null
check_runs "$prefix/consumer/get_mibs"
echo "built and ran against the installed copy with pkg-config and with the CMake package"
