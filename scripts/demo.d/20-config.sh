#!/usr/bin/env bash
# Printer configuration: kv5300 config against the printer simulator
# Starts kv5300_printer_sim on a pseudo-terminal and runs the main job through kv5300 config: read the
# printer's settings, change one, write them, read them back and print the status byte.
set -euo pipefail

source "$(dirname "$0")/simulator.bash"
work=$(mktemp -d)
cleanup() {
  stop_simulator
  rm -rf "$work"
}
trap cleanup EXIT

# Throw-away access codes live in a temporary configuration folder, never in the user's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
unlock_code=DEMO$((RANDOM % 9000 + 1000))
lock_code=LOCK$((RANDOM % 9000 + 1000))

echo "Starting the printer simulator, locked (status byte 5A, paper log in $work/paper.txt)"
start_simulator kv5300_printer_sim --status 5A --paper "$work/paper.txt" --state "$work/registers.txt" \
  --unlock-code "$unlock_code" --lock-code "$lock_code" --locked
echo "The printer answers on $port"

echo
echo "Storing throw-away unlock and lock codes in $XDG_CONFIG_HOME/kv5300 (not shown)"
printf '%s\n%s\n' "$unlock_code" "$lock_code" | kv5300 config codes
kv5300 config --port "$port" unlock
echo "Unlocked the printer: it takes register writes now"

echo
echo "Reading the printer's settings:"
kv5300 config --port "$port" read
kv5300 config --port "$port" read --json > "$work/settings.json"

echo
echo "Changing CLAMP DELAY from $(kv5300 config --port "$port" get 76) (hex) to 12 (1.2 s) and writing all settings back"
sed -i '/"name": "ClampDelay"/,/"value"/ s/"value": [0-9]*/"value": 12/' "$work/settings.json"
kv5300 config --port "$port" write "$work/settings.json"

echo
echo "Reading them back:"
kv5300 config --port "$port" read > "$work/read-back.txt"
head -2 "$work/read-back.txt"

echo
echo "Printing the test text and asking for the status byte:"
kv5300 config --port "$port" status
kv5300 config --port "$port" lock
echo "Locked the printer again. Its paper shows:"
sed 's/^/  | /' "$work/paper.txt"
