#!/usr/bin/env bash
# The printer link on COM1 against a pseudo-terminal peer
# A command and its ETX-ended reply, a reply in pieces, a silent peer timing out, and COM1 held
# by another program. Message boxes appear as "caption: text".
set -euo pipefail
kv5300_link_demo 2>&1
