#!/usr/bin/env bash
# Flash programming: sample firmware and headers into a simulated KV5310 controller at 38400 baud
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
examples="$root/examples/firmware"
source "$(dirname "$0")/simulator.bash"
work=$(mktemp -d)
cleanup() {
  stop_simulator
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator paces its line like a real one and keeps its flash in a file, as a printer keeps it.
start_simulator kv5300_target_sim --model 1023 --baud 38400 --flash "$work/flash.bin"
echo "simulated KV5310 controller on $port"
echo "\$ kv5300 flash --port $port --firmware firmware.hex --headers headers.hex"
kv5300 flash --port "$port" --firmware "$examples/firmware.hex" --headers "$examples/headers.hex"
echo "flash image kept by the simulator: $(stat -c %s "$work/flash.bin") bytes"
