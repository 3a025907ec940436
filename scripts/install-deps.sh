#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they
# are already present: apt is only asked for what is missing.
#   scripts/install-deps.sh           packages to build and run the Linux program
#   scripts/install-deps.sh --test    everything the test command needs as well
# The lists are in scripts/lib.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
install_deps "$@"
