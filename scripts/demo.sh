#!/usr/bin/env bash
# The demo: on a fresh machine (as root) it installs what it needs, builds the
# library and the examples, starts three net-snmp agents on a private network
# of namespaces (a bridge 10.77.0.0/24 that exists only for the demo), and
# runs the examples against them: a get, a set read back, and a discovery.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
echo "== building"
cmake -S "$root" -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF >/dev/null
ninja -C build/demo >/dev/null
bin=$root/build/demo/examples

prefix="twdemo$$"
manager="$prefix-m"
work=$(mktemp -d /tmp/twdemo-XXXXXX)
chmod 755 "$work"
agents=(1 2 3)

cleanup() {
  for i in "${agents[@]}"; do
    [ -f "$work/snmpd$i.pid" ] && kill "$(cat "$work/snmpd$i.pid")" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  for i in "${agents[@]}"; do ip netns del "$prefix-a$i" 2>/dev/null || true; done
  ip netns del "$manager" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The manager's namespace holds the bridge; each agent's namespace hangs on
# it by a veth pair.
ip netns add "$manager"
ip -n "$manager" link set lo up
ip -n "$manager" link add br0 type bridge
ip -n "$manager" addr add 10.77.0.1/24 broadcast 10.77.0.255 dev br0
ip -n "$manager" link set br0 up
for i in "${agents[@]}"; do
  ns="$prefix-a$i"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip link add "tw$$a$i" netns "$manager" type veth peer name eth0 netns "$ns"
  ip -n "$manager" link set "tw$$a$i" master br0 up
  ip -n "$ns" addr add "10.77.0.1$i/24" broadcast 10.77.0.255 dev eth0
  ip -n "$ns" link set eth0 up
  cat >"$work/snmpd$i.conf" <<CONF
rocommunity public default
rwcommunity private default
syslocation demo rack $i
sysdescr tarnwick demo agent $i
CONF
  mkdir -p "$work/state$i"
  ip netns exec "$ns" env SNMP_PERSISTENT_DIR="$work/state$i" MIBS= \
    snmpd -f -Lf "$work/snmpd$i.log" -C -c "$work/snmpd$i.conf" -p "$work/snmpd$i.pid" \
    udp:161 &
done
for i in "${agents[@]}"; do
  for _ in $(seq 100); do
    ip netns exec "$manager" snmpget -v1 -r0 -t0.05 -c public "10.77.0.1$i" 1.3.6.1.2.1.1.1.0 \
      >/dev/null 2>&1 && break
    sleep 0.05
  done
done

run() { echo; echo "\$ $*"; ip netns exec "$manager" "$@"; }
echo "== three agents at 10.77.0.11, 10.77.0.12, 10.77.0.13 (net-snmp snmpd)"
run "$bin/get_mibs" 10.77.0.11
run "$bin/set_with_handle" 10.77.0.12 1.3.6.1.2.1.1.5.0 "renamed-by-tarnwick"
run "$bin/get_mibs" 10.77.0.12
# Stock snmpd does not answer a request to the subnet broadcast address, but
# it does answer 255.255.255.255 when the request comes from a socket bound
# to the manager's own address.
run "$bin/discover" 255.255.255.255 2 10.77.0.1
echo
echo "== demo done"
