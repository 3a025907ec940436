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
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
: "${HF_EXE:?HF_EXE must name the hostfingerprint executable}"

case_static() {
  command -v readelf >/dev/null || skip "readelf (binutils) is not installed"
  local parts
  parts=$(dynamic_parts "$HF_EXE")
  [[ -z $parts ]] || fail "$HF_EXE is not fully static:"$'\n'"$parts"
}

case_streams() {
  command -v nm >/dev/null || skip "nm (binutils) is not installed"
  local symbols
  symbols=$(nm --demangle "$HF_EXE" 2>&1) || skip "nm cannot read $HF_EXE: $symbols"
  [[ -n $symbols ]] || skip "$HF_EXE has no symbol table to look in"
  ! grep -q 'std::ios_base::Init::Init' <<<"$symbols" ||
    fail "$HF_EXE links iostreams, whose start-up runs before main on every run"
}

case_files() {
  command -v strace >/dev/null || skip "strace is not installed (scripts/install-deps.sh --test installs it)"
  local log
  log=$(mktemp)
  at_exit "rm -f '$log'"
  # The program may fail on this host (its UUID source may be root-only);
  # what it opens on the way is the point here, not its result.
  strace -f -qq -e trace=execve,open,openat,openat2,creat -o "$log" "$HF_EXE" \
    >/dev/null 2>&1 || true
  grep -q '^[0-9]* *execve(' "$log" || skip "strace cannot trace here: $(head -n 3 "$log")"
  local allowed loader opened unexpected
  allowed='^(/sys/firmware/dmi/tables/DMI|/sys/class/dmi/id/product_uuid|/etc/machine-id|/var/lib/dbus/machine-id)$'
  loader='^(/etc/ld\.so\.cache|/etc/ld\.so\.preload|.*\.so(\.[0-9]+)*)$'
  opened=$(grep -vE '^[0-9]* *execve\(' "$log" | grep -oE '"[^"]*"' | tr -d '"' | sort -u || true)
  unexpected=$(grep -vE "$allowed" <<<"$opened" | grep -vE "$loader" || true)
  [[ -z $unexpected ]] ||
    fail "$HF_EXE opens files other than the product UUID sources:"$'\n'"$(sed 's/^/  /' <<<"$unexpected")"
  echo "$HF_EXE opens only:"
  sed 's/^/  /' <<<"$opened"
}

case ${1:-} in
  static) check "$HF_EXE has no program interpreter and needs no shared library" case_static ;;
  streams) check "$HF_EXE links no iostreams" case_streams ;;
  files) check "$HF_EXE opens only the product UUID sources" case_files ;;
  *) fail "usage: $0 static|streams|files" ;;
esac
