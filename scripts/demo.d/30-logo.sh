#!/usr/bin/env bash
# Logo conversion: the sample print files become one LOGO.HEX
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/kv5300-demo-logo-XXXXXX)
cp "$root"/examples/logos/STORE.PRN "$root"/examples/logos/THANKS.PRN "$root"/examples/logos/STAMP.PRN "$work"/
echo "\$ kv5300 logo convert --model KV5310 STORE.PRN THANKS.PRN STAMP.PRN   (in $work)"
out=$(cd "$work" && kv5300 logo convert --model KV5310 STORE.PRN THANKS.PRN STAMP.PRN)
echo "LOGO.HEX written to: $out ($(wc -c <"$out") bytes, $(wc -l <"$out") records)"
head -n 3 "$out" | tr -d '\r'
echo "..."
tail -n 2 "$out" | tr -d '\r'
