#!/usr/bin/env bash
# The printer link on COM1 against a pseudo-terminal peer
# A command and its ETX-ended reply, a reply in pieces, a silent peer timing out, and COM1 held
# by another program. Message boxes appear as "caption: text".
set -euo pipefail
if ! command -v kv5300_link_demo >/dev/null; then
  echo "kv5300_link_demo is not built (benchmarks and demos are off in this build)"
  exit 0
fi
kv5300_link_demo 2>&1
