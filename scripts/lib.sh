# Shared by the scripts in this folder, and by the tests that check what they
# check; sourced, not run. It defines functions and lists only: it sets no
# shell option and changes no directory.

# --- Debian packages ---------------------------------------------------------

# What the build needs. nlohmann-json and CLI11 are header-only: the vendor
# tool's JSON documents and command line.
# libarchive reads the archives attached to mails: scripts/build-libarchive.sh
# builds it from Debian's source package (dpkg-dev unpacks it) with Debian's
# static zlib, bzip2 and liblzma, when CMake configures. python3 makes the
# downloads' third-party notices from each program's link map.
hf_build_packages=(cmake ninja-build g++ libssl-dev nlohmann-json3-dev libcli11-dev
  dpkg-dev zlib1g-dev libbz2-dev liblzma-dev python3)
# What the tests need as well.
hf_test_packages=(
  googletest clang libclang-rt-14-dev     # unit tests, sanitizers, libFuzzer
  clang-format                            # the formatting check
  iproute2 util-linux strace ethtool      # namespaces; files opened; permanent addresses
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 wine wine64   # the Windows executable and its tests
  dpkg-dev zip                            # OpenSSL source for the cross build, packaging
  libz-mingw-w64-dev unzip bzip2 xz-utils # zlib for the cross-built libarchive; archives written and read
  lintian groff-base man-db               # checks of the Debian package and the man pages
  osslsigncode openssl python3            # signing the Windows executables; test certificates;
                                          # mails written by Python's email and mailbox
  libemail-outlook-message-perl tnef      # msgconvert and tnef read the planted Outlook files first;
  libemail-address-perl                   # msgconvert loads it, yet its package only recommends it
  pst-utils pff-tools                     # readpst and pffexport read the planted .pst files first
  gcc-aarch64-linux-gnu g++-aarch64-linux-gnu libssl-dev:arm64   # the 64-bit Arm program
  qemu-user-static                        # its unit tests
  qemu-system-arm qemu-efi-aarch64 cpio   # its boot test: the machine, UEFI, the initramfs
  poppler-utils docx2txt odt2txt unrtf    # the planted documents read back by independent readers
  antiword catdoc libarchive-tools        # first: pdftotext, docx2txt, odt2txt, unrtf, antiword,
  p7zip-full                              # catdoc's xls2csv, bsdtar; 7z writes 7z archives
)
# What writes the planted documents (tests/inspect/make_documents.sh), needed
# only to write them anew: the tests read the documents kept in the tree.
hf_fixture_writer_packages=(
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  ghostscript pandoc qpdf
)
# The :arm64 packages come from Debian's multiarch: install_packages adds
# arm64 to dpkg's architectures first.

#   install_packages PACKAGE...
# Installs those of the Debian packages given that are missing; asks apt for
# nothing when all are present.
install_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return
  fi
  local sudo=
  if [[ $(id -u) -ne 0 ]]; then
    sudo=sudo
  fi
  # A package of a foreign architecture (name:arch) needs that architecture
  # known to dpkg; the apt-get update below then fetches its lists.
  for package in "${missing[@]}"; do
    if [[ $package == *:* ]] &&
      ! dpkg --print-foreign-architectures | grep -qx "${package##*:}"; then
      $sudo dpkg --add-architecture "${package##*:}"
    fi
  done
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

#   download_debian_source PACKAGE [VERSION]
# Downloads Debian's source package PACKAGE into the current folder and
# prints its .dsc's name: VERSION first (that of the installed -dev package),
# then the others the archives list, newest first, since a mirror may list a
# version it no longer serves. apt-get source needs deb-src entries: they are
# added for Debian's own archives only, mirroring the deb entries, when none
# are configured yet. For the cross builds of what Debian ships no mingw-w64
# package of.
download_debian_source() {
  local package=$1 preferred=${2:-} sudo=
  if [[ $(id -u) -ne 0 ]]; then
    sudo=sudo
  fi
  if ! grep -rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "enabling deb-src for the Debian archives, for the source of $package" >&2
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
        $sudo tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
    $sudo apt-get update -qq
  fi
  # apt's download user must be able to write here.
  chmod 755 .
  local -a candidates=("$preferred")
  mapfile -t -O 1 candidates < <(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V)
  local candidate dsc
  for candidate in "${candidates[@]}"; do
    [[ -n "$candidate" ]] || continue
    if apt-get source -qq --download-only "$package=$candidate" >/dev/null 2>&1; then
      for dsc in "${package}"_*.dsc; do
        echo "$dsc"
        return 0
      done
    fi
    rm -f "${package}"_*
  done
  echo "no $package source package could be downloaded" >&2
  return 1
}

#   install_deps [--test]
# The packages to build and run the Linux program; with --test, everything
# the test command needs as well.
install_deps() {
  local packages=("${hf_build_packages[@]}")
  if [[ ${1:-} == --test ]]; then
    packages+=("${hf_test_packages[@]}")
  fi
  install_packages "${packages[@]}"
  if [[ ${1:-} == --test ]]; then
    prepare_arm64_guest
    check_test_tools
  fi
}

# Every program the tests and the fixture writers call, each with a harmless
# call that does its job (a package installed without its recommends can
# start and still fail at its first real use: msgconvert without
# Email::Address), and the Debian package that brings it. One line a program:
#   PACKAGE|COMMAND
# The commands run in bash from the repository's root, in a temporary folder
# named by $tmp.
hf_test_tools=(
  'libemail-outlook-message-perl libemail-address-perl|msgconvert --outfile "$tmp/m.eml" tests/inspect/fixtures/outlook/plain_uc_unsent.msg && grep -q "^Subject:" "$tmp/m.eml"'
  'tnef|tnef --list -f tests/inspect/fixtures/outlook/one-file.tnef'
  'pst-utils|readpst -V'
  'pff-tools|pffexport -V'
  'python3|python3 -c "import email, mailbox, zipfile, tarfile, gzip, bz2, lzma"'
  'zip unzip|echo z >"$tmp/z.txt" && zip -q -j "$tmp/z.zip" "$tmp/z.txt" && [[ $(unzip -p "$tmp/z.zip") == z ]]'
  'bzip2|[[ $(echo b | bzip2 | bzip2 -d) == b ]]'
  'xz-utils|[[ $(echo x | xz | xz -d) == x ]]'
  'cpio|echo /dev/null | cpio -o --quiet >/dev/null'
  'poppler-utils|pdftotext -v'
  'docx2txt|docx2txt </dev/null >/dev/null; command -v docx2txt'
  'odt2txt|odt2txt --version'
  'unrtf|echo '"'"'{\rtf1 unrtf\par}'"'"' >"$tmp/u.rtf" && unrtf --text "$tmp/u.rtf" | grep -q unrtf'
  'antiword|antiword -h 2>&1 | grep -qi antiword'
  'catdoc|xls2csv -V 2>&1 | grep -qi catdoc'
  'libarchive-tools|echo b >"$tmp/b.txt" && bsdtar -cf "$tmp/b.tar" -C "$tmp" b.txt && bsdtar -tf "$tmp/b.tar" | grep -q b.txt'
  'p7zip-full|echo s >"$tmp/s.txt" && 7z a -bd "$tmp/s.7z" "$tmp/s.txt" >/dev/null && 7z l "$tmp/s.7z" | grep -q s.txt'
  'openssl|openssl version'
  'osslsigncode|osslsigncode --version'
  'strace|strace -V'
  'ethtool|ethtool --version'
  'iproute2|ip -V'
  'util-linux|unshare --version && setpriv --version'
  'lintian|lintian --version'
  'groff-base|printf ".TH T 1\n.SH N\nt\n" | groff -man -Tutf8 -ww'
  'man-db|man --version'
  'dpkg-dev|dpkg-architecture -qDEB_HOST_ARCH'
  'wine wine64|wine --version'
  'qemu-user-static|qemu-aarch64-static --version'
  'qemu-system-arm|qemu-system-aarch64 --version'
  'g++-mingw-w64-x86-64-posix|x86_64-w64-mingw32-g++-posix --version'
  'g++-aarch64-linux-gnu|aarch64-linux-gnu-g++ --version'
  'clang libclang-rt-14-dev|echo "int main(){}" | clang -x c -fsanitize=address,undefined -o "$tmp/a" - && "$tmp/a"'
  'clang-format|clang-format --version'
)

#   check_test_tools
# Runs each call of hf_test_tools and fails, naming the package, when one
# does not do its job, so that a missing install step shows at once on a
# fresh machine and not as tests that cannot start.
check_test_tools() {
  local root tmp entry packages call failed=0
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  tmp=$(mktemp -d)
  for entry in "${hf_test_tools[@]}"; do
    packages=${entry%%|*}
    call=${entry#*|}
    if ! (cd "$root" && export tmp && bash -c "$call") >"$tmp/out" 2>&1; then
      echo "check_test_tools: '$call' fails; install Debian's $packages" \
        "(apt-get install --no-install-recommends $packages):" >&2
      sed 's/^/  /' "$tmp/out" | tail -n 5 >&2
      failed=1
    fi
  done
  rm -rf "$tmp"
  return "$failed"
}

# --- The 64-bit Arm guest ----------------------------------------------------

# What the boot test of the 64-bit Arm program starts a virtual machine with:
# Debian's arm64 kernel with the modules of the virtio network card, and a
# static arm64 shell. They are unpacked from Debian's packages into this
# folder, never installed: the host keeps its own kernel.
hf_arm64_guest_dir=/var/cache/hostfingerprint/arm64-guest
# The modules in the order they load: each needs those before it.
hf_arm64_guest_modules=(
  net/core/failover.ko drivers/net/net_failover.ko
  drivers/virtio/virtio_pci_legacy_dev.ko drivers/virtio/virtio_pci_modern_dev.ko
  drivers/virtio/virtio_pci.ko drivers/net/virtio_net.ko
)

#   prepare_arm64_guest
# Fills $hf_arm64_guest_dir with vmlinuz, modules/*.ko (in load order, listed
# in modules/order) and busybox, from the kernel that linux-image-arm64
# currently depends on and from busybox-static:arm64. Does nothing when the
# folder is complete; a half-made one is made anew.
prepare_arm64_guest() {
  local dir=$hf_arm64_guest_dir
  if [[ -f $dir/complete ]]; then
    return
  fi
  local sudo=
  if [[ $(id -u) -ne 0 ]]; then
    sudo=sudo
  fi
  local kernel work attempt
  work=$(mktemp -d)
  # Lists older than the archive name packages it no longer has: on a failed
  # download, apt's lists are updated once and the download tried again.
  for attempt in first again; do
    if [[ $attempt == again ]]; then
      $sudo apt-get update -qq
    fi
    kernel=$(apt-cache depends linux-image-arm64:arm64 |
      sed -n 's/^ *Depends: \(linux-image-[0-9][^: ]*\).*/\1/p' | head -n 1)
    [[ -n $kernel ]] || continue
    echo "Unpacking $kernel:arm64 and busybox-static:arm64 into $dir"
    # Fetched by root into a folder of root's: no sandbox user.
    if (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root \
      "$kernel:arm64" busybox-static:arm64); then
      break
    fi
    kernel=
  done
  if [[ -z $kernel ]] || ! (cd "$work" && dpkg-deb -x "$kernel"_*.deb kernel &&
    dpkg-deb -x busybox-static_*.deb busybox); then
    echo "prepare_arm64_guest: cannot fetch Debian's arm64 kernel and busybox-static" \
      "(is arm64 in dpkg's architectures?)" >&2
    rm -rf "$work"
    return 1
  fi
  $sudo rm -rf "$dir"
  $sudo mkdir -p "$dir/modules"
  local module tree=("$work"/kernel/lib/modules/*/kernel)
  $sudo cp "$work"/kernel/boot/vmlinuz-* "$dir/vmlinuz"
  for module in "${hf_arm64_guest_modules[@]}"; do
    $sudo cp "${tree[0]}/$module" "$dir/modules/"
    basename "$module"
  done | $sudo tee "$dir/modules/order" >/dev/null
  $sudo cp "$work/busybox/bin/busybox" "$dir/busybox"
  echo "$kernel" | $sudo tee "$dir/complete" >/dev/null
  rm -rf "$work"
}

# --- Wine --------------------------------------------------------------------

#   start_wine_server [--new]
# One Wine server for $WINEPREFIX that serves every Wine call until
# stop_wine_server, instead of one per call, and the prefix's background
# processes (services, devices) started by a Wine call of our own. Their
# streams must not be a caller's: a process that inherits the pipe a test
# reads keeps it from ending (a GoogleTest discovery then times out). A new
# prefix is created first: that takes seconds and prints to the console.
# A server already running for the prefix serves instead; with --new that is
# a failure, and nothing is started.
start_wine_server() {
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "creating the Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  if [[ ${1:-} == --new ]]; then
    wineserver -p </dev/null >/dev/null 2>&1 || return
  else
    wineserver -p </dev/null >/dev/null 2>&1 || true # already running: that one serves
  fi
  wineboot </dev/null >/dev/null 2>&1
}

# Ends the prefix's Wine server and waits until it is gone.
stop_wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# --- Executables -------------------------------------------------------------

#   dynamic_parts BINARY
# What BINARY needs from the system it runs on, one item a line: its program
# interpreter and the shared libraries it names. Nothing for a fully static
# executable (plain static or static-pie), which runs as copied onto any
# x86-64 Linux. Fails when readelf (binutils) cannot read BINARY.
dynamic_parts() {
  local headers dynamic
  headers=$(readelf --program-headers --wide "$1") || return
  dynamic=$(readelf --dynamic --wide "$1") || return
  grep -E 'INTERP|interpreter' <<<"$headers" || true
  grep '(NEEDED)' <<<"$dynamic" || true
}
