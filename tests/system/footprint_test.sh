#!/usr/bin/env bash
# What the executable needs from the machine it runs on.
#   footprint_test.sh static   the executable is fully static: no program
#                              interpreter, no shared library, so it runs on
#                              any x86-64 Linux and starts fast
#   footprint_test.sh streams  no iostreams: the report is written with
#                              write(2), so a run pays for no stream and
#                              locale start-up
#   footprint_test.sh files    the only files it opens are the product UUID
#                              sources (and, in a dynamically linked build,
#                              what the loader opens): no OpenSSL
#                              configuration, no locale files, nothing else
set -euo pipefail
: "${HF_EXE:?HF_EXE must name the hostfingerprint executable}"

source "$(dirname "${BASH_SOURCE[0]}")/../verdict.sh"

case ${1:-} in
  static)
    command -v readelf >/dev/null || skip "readelf (binutils) is not installed"
    headers=$(readelf --program-headers --wide "$HF_EXE")
    dynamic=$(readelf --dynamic --wide "$HF_EXE")
    if grep -q INTERP <<<"$headers" || grep -q '(NEEDED)' <<<"$dynamic"; then
      echo "FAIL: $HF_EXE is not fully static:"
      grep -E 'INTERP|interpreter' <<<"$headers" || true
      grep '(NEEDED)' <<<"$dynamic" || true
      exit 1
    fi
    echo "PASS: $HF_EXE has no program interpreter and needs no shared library"
    ;;
  streams)
    command -v nm >/dev/null || skip "nm (binutils) is not installed"
    symbols=$(nm --demangle "$HF_EXE" 2>&1) || skip "nm cannot read $HF_EXE: $symbols"
    [[ -n $symbols ]] || skip "$HF_EXE has no symbol table to look in"
    if grep -q 'std::ios_base::Init::Init' <<<"$symbols"; then
      echo "FAIL: $HF_EXE links iostreams, whose start-up runs before main on every run"
      exit 1
    fi
    echo "PASS: $HF_EXE links no iostreams"
    ;;
  files)
    command -v strace >/dev/null || skip "strace is not installed (scripts/install-deps.sh --test installs it)"
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    # The program may fail on this host (its UUID source may be root-only);
    # what it opens on the way is the point here, not its result.
    strace -f -qq -e trace=execve,open,openat,openat2,creat -o "$log" "$HF_EXE" \
      >/dev/null 2>&1 || true
    grep -q '^[0-9]* *execve(' "$log" || skip "strace cannot trace here: $(head -n 3 "$log")"
    allowed='^(/sys/firmware/dmi/tables/DMI|/sys/class/dmi/id/product_uuid|/etc/machine-id|/var/lib/dbus/machine-id)$'
    loader='^(/etc/ld\.so\.cache|/etc/ld\.so\.preload|.*\.so(\.[0-9]+)*)$'
    opened=$(grep -vE '^[0-9]* *execve\(' "$log" | grep -oE '"[^"]*"' | tr -d '"' | sort -u || true)
    unexpected=$(grep -vE "$allowed" <<<"$opened" | grep -vE "$loader" || true)
    if [[ -n $unexpected ]]; then
      echo "FAIL: $HF_EXE opens files other than the product UUID sources:"
      sed 's/^/  /' <<<"$unexpected"
      exit 1
    fi
    echo "PASS: $HF_EXE opens only:"
    sed 's/^/  /' <<<"$opened"
    ;;
  *)
    echo "usage: $0 static|streams|files" >&2
    exit 2
    ;;
esac
