#!/usr/bin/env bash
# A build tree configured with the repository's example key makes no download:
# cpack stops before staging anything, with a message that names the setting.
#
#   example_key_test.sh CPACK_CONFIG
#
source "$(dirname "$0")/lib.sh"
config=$1

work=$(mktemp -d)
at_exit 'rm -rf "$work"'

refuses_example_key() {
  local status=0 made
  cpack --config "$config" -B "$work" >"$work/log" 2>&1 || status=$?
  ((status != 0)) || fail "cpack packaged with the example key: $(cat "$work/log")"
  grep -q "FINGERPRINT_KEY is the public example key" "$work/log" ||
    fail "cpack failed (status $status), but not because of the key: $(cat "$work/log")"
  made=$(find "$work" -name '*.zip' -o -name '*.tar.gz' -o -name '*.deb')
  [[ -z $made ]] || fail "cpack refused but left packages: $made"
}
check "cpack refuses the example key and makes no package" refuses_example_key
