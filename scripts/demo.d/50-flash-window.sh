#!/usr/bin/env bash
# The flash tool window kv5300_isp on a simulated KV5310 controller (with a display only)
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display (DISPLAY or WAYLAND_DISPLAY): the window is not opened"
  exit 0
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/simulator.bash"
work=$(mktemp -d /tmp/kv5300-demo-isp-XXXXXX)
trap stop_simulator EXIT

cp "$root"/examples/firmware/*.hex "$root"/examples/logos/*.PRN "$work"/
start_simulator kv5300_target_sim --model 1023 --baud 38400 --flash "$work/flash.bin"
cat <<TEXT
simulated KV5310 controller on $port, as COM1 (KV5300_COM1)
the sample files are in $work:
  Firmware: firmware.hex   Fonts: fonts.hex   Headers: headers.hex
  logos: STORE.PRN THANKS.PRN STAMP.PRN (logo mode, Convert Logos, then Load All programs LOGO.HEX)
keep COM PORT 1, BAUD RATE 38400 and MODEL KV5310; close the window to go on
TEXT
KV5300_COM1="$port" kv5300_isp
echo "flash image kept by the simulator: $work/flash.bin"
