#!/usr/bin/env bash
# Printer configuration: the kv5300_config_app window on the printer simulator (with a display only)
# Maps COM1 to a printer simulator's pseudo-terminal and opens the window; the demo goes on when the
# window is closed. Without a display (DISPLAY or WAYLAND_DISPLAY) there is nothing to show.
set -euo pipefail

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the window is not opened (the command-line part above drove the same operations)"
  exit 0
fi

source "$(dirname "$0")/simulator.bash"
work=$(mktemp -d)
cleanup() {
  stop_simulator
  rm -rf "$work"
}
trap cleanup EXIT

start_simulator kv5300_printer_sim --status 5A --paper "$work/paper.txt"
echo "The printer answers on $port, which the window takes for COM1."
echo "Click OK on the start-up box, then Read All, change a setting, Write All; close the window to go on."
KV5300_COM1="$port" kv5300_config_app
echo "Window closed. The printer printed:"
sed 's/^/  | /' "$work/paper.txt" 2>/dev/null || true
