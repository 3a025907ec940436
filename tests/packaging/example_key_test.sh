#!/usr/bin/env bash
# A build tree configured with the repository's example key makes no download:
# cpack stops before staging anything, with a message that names the setting.
#
#   example_key_test.sh CPACK_CONFIG
#
# Exit status: 0 passed, 1 failed.
set -euo pipefail
export LC_ALL=C
config=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
cpack --config "$config" -B "$work" >"$work/log" 2>&1 || status=$?
if ((status == 0)); then
  echo "FAILED: cpack packaged with the example key:"
  cat "$work/log"
  exit 1
fi
if ! grep -q "FINGERPRINT_KEY is the public example key" "$work/log"; then
  echo "FAILED: cpack failed (status $status), but not because of the key:"
  cat "$work/log"
  exit 1
fi
made=$(find "$work" -name '*.zip' -o -name '*.tar.gz' -o -name '*.deb')
if [[ -n $made ]]; then
  echo "FAILED: cpack refused but left packages: $made"
  exit 1
fi
echo "passed: cpack refused the example key (status $status)"
