#!/usr/bin/env bash
# Flash programming: sample firmware and headers into a simulated KV5310 controller at 38400 baud
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
examples="$root/examples/firmware"
work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator paces its line like a real one and keeps its flash in a file, as a printer keeps it.
kv5300_target_sim --model 1023 --baud 38400 --flash "$work/flash.bin" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  [ "$(wc -l <"$work/sim.out")" -ge 1 ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "kv5300_target_sim did not start" >&2; exit 1; }
  sleep 0.05
done
port=$(head -n 1 "$work/sim.out")
echo "simulated KV5310 controller on $port"
echo "\$ kv5300 flash --port $port --firmware firmware.hex --headers headers.hex"
kv5300 flash --port "$port" --firmware "$examples/firmware.hex" --headers "$examples/headers.hex"
echo "flash image kept by the simulator: $(stat -c %s "$work/flash.bin") bytes"
