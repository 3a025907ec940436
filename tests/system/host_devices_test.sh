#!/usr/bin/env bash
# On the host's own network devices, as root: the addresses in the fingerprint
# are exactly the hardware adapters' permanent addresses (what `ethtool -P`
# shows), and adding the virtual devices a container engine or a boot adds
# (veth, bridge, tap, dummy, ifb, macvlan, an IP tunnel), each with its own
# random address, leaves the report byte-identical; so does a run as user
# nobody. Each run has its own mount namespace with a known machine-id and
# SMBIOS hidden, but the host's network namespace. The devices have names no
# one else uses and are removed on exit, also when the test fails.
source "$(dirname "$0")/lib.sh"

# --- Fixture: run inside the case's mount namespace --------------------------

random_address() {
  printf '02:%02x:%02x:%02x:%02x:%02x\n' $((RANDOM % 256)) $((RANDOM % 256)) \
    $((RANDOM % 256)) $((RANDOM % 256)) $((RANDOM % 256))
}

# Whether the kernel has MODULE without loading it. Some modules make default
# devices of their own when loaded (dummy0, ifb0, tunl0, gre0) that would stay
# after the test: the host would not be left as it was.
kernel_has() {
  local module=$1
  [[ -d /sys/module/$module || ! -e /proc/modules ]] ||
    grep -qs "/$module.ko" "/lib/modules/$(uname -r)/modules.builtin"
}

#   optional MODULE COMMAND...
# Adds a device of an optional kind when the kernel offers it, and says which
# kinds were added. MODULE "-": the kind's module may be loaded for it.
optional() {
  local module=$1
  shift
  if { [[ $module == - ]] || kernel_has "$module"; } && "$@" 2>/dev/null; then
    echo "added: $*"
  else
    echo "not offered here: $*"
  fi
}

add_virtual_devices() {
  local t=$device_tag
  ip link add "${t}v0" address "$(random_address)" type veth \
    peer name "${t}v1" address "$(random_address)"
  ip link add "${t}br" address "$(random_address)" type bridge
  ip link set "${t}v1" master "${t}br"
  up "${t}br" && up "${t}v0" && up "${t}v1"
  optional - tap "${t}tap" "$(random_address)"
  optional dummy ip link add "${t}dm" address "$(random_address)" type dummy
  optional ifb ip link add "${t}ifb" address "$(random_address)" type ifb
  optional - ip link add link "${t}v0" name "${t}mv" address "$(random_address)" \
    type macvlan
  optional ipip ip link add "${t}ip" type ipip local 192.0.2.71 remote 198.51.100.71
  optional ip_gre ip link add "${t}gre" type gre local 192.0.2.72 remote 198.51.100.72
}

dispatch_inside "$@"

# --- Outside: the host and its hardware adapters ---------------------------

require_namespaces --nobody
command -v ethtool >/dev/null ||
  skip "ethtool is not installed (scripts/install-deps.sh --test installs it)"

# Link types (/sys/class/net/*/type) that are no hardware adapter whatever
# their permanent address: loopback, and IP tunnels, whose permanent address
# is their local IP address.
readonly not_hardware_types=' 772 768 769 776 778 823 '

# The hardware adapters' permanent addresses as the program writes them.
hardware_addresses() {
  local device name type permanent
  for device in /sys/class/net/*; do
    name=${device##*/}
    type=$(<"$device/type")
    [[ $not_hardware_types != *" $type "* ]] || continue
    permanent=$(ethtool -P "$name" 2>/dev/null | sed -n 's/^Permanent address: *//p')
    permanent=${permanent//:/}
    # "not set" for a virtual device; zero bytes count as no address.
    [[ $permanent =~ ^[0-9a-fA-F]+$ && -n ${permanent//0/} ]] || continue
    echo "${permanent^^}"
  done | sort -u
}
mapfile -t hardware < <(hardware_addresses)
((${#hardware[@]} > 0)) ||
  skip "the host has no hardware adapter (no interface with a permanent address): nothing here stays put when virtual devices come and go"

# A name prefix no one else uses, with a byte outside ASCII, as names may have.
device_tag="hfä$(printf '%04x' $((RANDOM % 65536)))"
export device_tag
readonly device_suffixes=(v0 v1 br tap dm ifb mv ip gre)
remove_devices() {
  local suffix
  for suffix in "${device_suffixes[@]}"; do
    ip link del "$device_tag$suffix" 2>/dev/null || true
  done
}
at_exit remove_devices
# Signals end the script through exit, so that remove_devices runs.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# --- Cases -------------------------------------------------------------------

machine_id=0123456789abcdef0f1e2d3c4b5a6978
uuid=0123456789ABCDEF0F1E2D3C4B5A6978
ids="machine_ids $machine_id --absent;"

case_namespaces=(--mount)
cases=(
  "host              | $ids
                     | expect_fingerprint $uuid ${hardware[*]}"
  "virtual-devices   | $ids add_virtual_devices
                     | expect_same_report host"
  "as-nobody         | $ids as_nobody
                     | expect_same_report host"
)
run_cases "$0" "${cases[@]}"
grep -hE '^(added|not offered here):' "$work/virtual-devices/fixture.log" || true
