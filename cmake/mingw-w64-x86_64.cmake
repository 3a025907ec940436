# 64-bit Windows with Debian's mingw-w64 (POSIX thread model, for std::thread
# and friends in GoogleTest); programs built here run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Libraries and headers only from the target's root (and whatever the caller
# adds to CMAKE_FIND_ROOT_PATH, such as the cross-built OpenSSL), never the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static executables, tests included: no mingw runtime DLL to ship or to find.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# One Wine prefix per build tree; Wine's own diagnostics stay off test output.
# wine-run.sh starts again a run that Wine ended before the program began.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
    bash ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
