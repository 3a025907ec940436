#!/usr/bin/env bash
# The 64-bit Arm program on a real arm64 kernel. qemu's user mode cannot run
# it whole (it answers the SIOCETHTOOL ioctl with ENOSYS), so a virtual
# machine is booted instead: qemu-system-aarch64's virt board with a Neoverse
# N1 processor (MIDR_EL1 0x414FD0C1), UEFI firmware (without it the machine
# has no SMBIOS), a product UUID and a virtio network card with an address of
# our choosing (not qemu's default 52:54:00:12:34:56, which would prove
# nothing). The kernel and the shell are Debian's arm64 packages, unpacked by
# scripts/lib.sh (prepare_arm64_guest); the initramfs holds them, the card's
# modules and the program, and its init runs the program:
#   twice as it is;
#   with cpu0's MIDR_EL1 file hidden, so that the register is read with mrs;
#   with that file replaced by one the program cannot read as a MIDR_EL1.
# The machine is booted twice. The checks: the report decodes, with the
# build's key, to the UUID as Windows writes it, the card's address and the
# Neoverse N1's signature; every run and both boots print the same bytes, the
# mrs run included; the unreadable file is the processor error, status 1; and
# the vendor's fingerprint-inspect shows the report with the processor named.
#
# Set by CTest: HF_EXE (the arm64 hostfingerprint), HF_DECODE and HF_INSPECT
# (the native hf_decode_report and fingerprint-inspect of a build with the
# same key), HF_TEST_KEY (that key), HF_LICENSE_SITE.
source "$(dirname "$0")/../harness.sh"
source "$(dirname "$0")/../../scripts/lib.sh"
: "${HF_EXE:?HF_EXE must name the arm64 hostfingerprint executable}"
: "${HF_DECODE:?HF_DECODE must name a native hf_decode_report}"
: "${HF_LICENSE_SITE:?HF_LICENSE_SITE must hold the LICENSE_SITE build setting}"

readonly firmware=/usr/share/qemu-efi-aarch64/QEMU_EFI.fd
readonly guest=$hf_arm64_guest_dir
readonly uuid=6b1f3c2a-94d7-4e85-a0b3-2f6c8d91e4a7 address=02:a7:64:11:3c:5e
# As Windows writes the UUID: upper case; then the address; then the
# fixed features word and the Neoverse N1's MIDR_EL1.
readonly expected_plain=6B1F3C2A94D74E85A0B32F6C8D91E4A702A764113C5E00000000414FD0C1
# A machine that does not power off by itself has hung (below 192 MiB of
# memory the firmware does); a boot takes seconds.
readonly boot_timeout=240

for tool in qemu-system-aarch64 cpio gzip; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (scripts/install-deps.sh --test installs it)"
done
[[ -f $firmware ]] || skip "no UEFI firmware at $firmware (package qemu-efi-aarch64)"
[[ -f $guest/complete ]] ||
  skip "no arm64 kernel and shell in $guest (scripts/install-deps.sh --test unpacks them)"
[[ -x $HF_DECODE ]] || skip "no native report decoder at $HF_DECODE (build the release preset)"
[[ -x ${HF_INSPECT:-} ]] ||
  skip "no native fingerprint-inspect at ${HF_INSPECT:-} (build the release preset)"
: "${HF_TEST_KEY:?HF_TEST_KEY must hold the key of the build}"

work=$(mktemp -d)
at_exit 'rm -rf "$work"'

# --- The initramfs -------------------------------------------------------------

root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,modules}
cp "$guest/busybox" "$root/bin/busybox"
cp "$guest"/modules/*.ko "$guest/modules/order" "$root/modules/"
cp "$HF_EXE" "$root/hostfingerprint"
# busybox's insmod loads with finit_module. Everything is written to the
# console between markers; the kernel's own messages are kept off it.
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
b=/bin/busybox
$b mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
# The firmware leaves terminal controls at the start of the console's line.
echo
$b mount -t proc proc /proc
$b mount -t sysfs sysfs /sys
$b dmesg -n 1
for module in $($b cat /modules/order); do
  $b insmod /modules/$module || echo "==> insmod $module failed"
done
run() {
  /hostfingerprint >/tmp/out 2>/tmp/err
  status=$?
  echo "==> run $1"
  $b cat /tmp/out
  echo "==> stderr"
  $b cat /tmp/err
  echo "==> status $status"
}
run first
run second
cpu=/sys/devices/system/cpu
$b mount -t tmpfs hidden $cpu
run without-sysfs-file
$b mkdir -p $cpu/cpu0/regs/identification
echo 0x414fd0c1 >$cpu/cpu0/regs/identification/midr_el1
run unreadable-file
$b umount $cpu
echo "==> done"
$b poweroff -f
INIT
chmod 755 "$root/init"
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --owner=0:0 --quiet) |
  gzip -1 >"$work/initrd.gz"

# --- Two boots -----------------------------------------------------------------

# No default devices: the default card would carry qemu's default address.
# The card's option ROM is not needed, and the user network lets nothing out.
boot() { # CONSOLE_LOG
  timeout "$boot_timeout" qemu-system-aarch64 -M virt -cpu neoverse-n1 -smp 2 -m 256 \
    -nodefaults -display none -no-reboot -bios "$firmware" \
    -kernel "$guest/vmlinuz" -initrd "$work/initrd.gz" \
    -append "console=ttyAMA0 quiet loglevel=1 panic=-1" \
    -smbios "type=1,uuid=$uuid" \
    -netdev user,id=net0,restrict=on -device "virtio-net-pci,netdev=net0,mac=$address,romfile=" \
    -serial "file:$1" </dev/null >"$1.qemu" 2>&1 ||
    fail "the machine did not power off within $boot_timeout s: $(cat "$1.qemu")" \
      "$(tail -n 20 "$1" | tr -d '\r')"
  tr -d '\r' <"$1" >"$1.text"
  grep -qx '==> done' "$1.text" ||
    fail "the init did not finish: $(tail -n 30 "$1.text")"
  ! grep -q '^==> insmod' "$1.text" || fail "$(grep '^==> insmod' "$1.text")"
}

# The standard output of one run, as the console showed it (LOG NAME).
section() {
  awk -v name="$2" '
    $0 == "==> run " name { inside = 1; next }
    inside && /^==> stderr$/ { exit }
    inside { print }' "$1.text"
}
stderr_of() {
  awk -v name="$2" '
    $0 == "==> run " name { inside = 1; next }
    inside && /^==> stderr$/ { err = 1; next }
    inside && /^==> status / { exit }
    err { print }' "$1.text"
}
status_of() {
  awk -v name="$2" '
    $0 == "==> run " name { inside = 1; next }
    inside && /^==> status / { print $3; exit }' "$1.text"
}

show_failure() {
  local log=$work/boot1.log.text
  [[ -f $log ]] && sed -n '/^==> run/,$p' "$log" | sed 's/^/  | /'
}

check --stop "the machine boots, runs the program and powers off" boot "$work/boot1.log"
check --stop "a second boot does the same" boot "$work/boot2.log"

decodes() {
  local log=$work/boot1.log
  [[ $(status_of "$log" first) == 0 && -z $(stderr_of "$log" first) ]] ||
    fail "the program failed: $(stderr_of "$log" first)"
  local report plain
  report=$(section "$log" first)
  [[ $(head -n 1 <<<"$report") == "The current host fingerprint is as follows:" ]] ||
    fail "no report: $report"
  grep -qF "Please visit $HF_LICENSE_SITE/" <<<"$report" || fail "no closing line: $report"
  plain=$("$HF_DECODE" <<<"$report")
  [[ $plain == "$expected_plain" ]] ||
    fail "decoded '$plain', expected '$expected_plain' (UUID, address, 00000000 and MIDR_EL1 414FD0C1)"
}
check "the report holds the UUID, the card's address and the Neoverse N1's signature" decodes

same_bytes() {
  local log first
  first=$(section "$work/boot1.log" first)
  for log in boot1 boot2; do
    for run in first second without-sysfs-file; do
      [[ $(status_of "$work/$log.log" "$run") == 0 ]] ||
        fail "$log, run $run: status $(status_of "$work/$log.log" "$run")"
      [[ $(section "$work/$log.log" "$run") == "$first" ]] ||
        fail "$log, run $run printed another report than the first run"
    done
  done
}
check "every run of both boots prints the same report, mrs on cpu0 included" same_bytes

processor_error() {
  local log=$work/boot1.log
  [[ $(status_of "$log" unreadable-file) == 1 ]] ||
    fail "status $(status_of "$log" unreadable-file), expected 1"
  [[ -z $(section "$log" unreadable-file) ]] ||
    fail "standard output: $(section "$log" unreadable-file)"
  [[ $(stderr_of "$log" unreadable-file) == "$("$HF_DECODE" --message cpu-read-failed)" ]] ||
    fail "standard error: $(stderr_of "$log" unreadable-file)"
}
check "a MIDR_EL1 file that cannot be read as one is the processor error" processor_error

inspect_names_processor() {
  local shown
  shown=$(section "$work/boot1.log" first |
    FINGERPRINT_KEY=$HF_TEST_KEY "$HF_INSPECT" show 2>&1) || fail "show: $shown"
  grep -qxF "  architecture arm64 (the version word is MIDR_EL1)" <<<"$shown" ||
    fail "show does not call it arm64: $shown"
  grep -qxF "  version      414FD0C1: Arm Neoverse N1 r4p1 (implementer 0x41, part 0xD0C)" \
    <<<"$shown" || fail "show does not name the Neoverse N1: $shown"
  shown=$(section "$work/boot1.log" first |
    FINGERPRINT_KEY=$HF_TEST_KEY "$HF_INSPECT" --json show 2>&1) || fail "show --json: $shown"
  grep -qF '"part_name":"Neoverse N1"' <<<"$shown" && grep -qF '"architecture":"arm64"}' <<<"$shown" ||
    fail "show --json: $shown"
}
check "fingerprint-inspect shows the report and names the Neoverse N1" inspect_names_processor
