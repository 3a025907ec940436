# 64-bit Arm Linux with Debian's cross compiler (gcc-aarch64-linux-gnu) and
# the arm64 libraries of multiarch (libssl-dev:arm64 in
# /usr/lib/aarch64-linux-gnu); programs built here run under qemu's user mode.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# find_library looks in the arm64 multiarch folders, never in the host's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The tests link the cross toolchain's C and C++ libraries dynamically; qemu
# finds them, and their program interpreter, under the toolchain's root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
# pkg-config and the search paths must not offer the host's x86-64 libcrypto:
# a static link would take it and fail, or a wrong one would be found first.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
list(APPEND CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
     /usr/include/x86_64-linux-gnu)
