# Sourced by the demo parts that talk to a simulator (not a part itself: scripts/demo runs *.sh only).
# start_simulator PROGRAM [ARGS...] runs a simulator in the background and sets port to the path of its
# line, the first line it prints; stop_simulator ends it, and the parts call it when they exit.
sim_pid=
start_simulator() {
  coproc SIM { exec "$@"; }
  sim_pid=$SIM_PID
  read -r -t 5 port <&"${SIM[0]}" || { echo "$1 did not start" >&2; exit 1; }
}
stop_simulator() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
