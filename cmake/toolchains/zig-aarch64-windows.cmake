# Cross-compiles for Windows on ARM64 (aarch64-w64-mingw32) with Zig's clang and lld, the
# mingw-w64 runtime and libc++ that Zig builds from its own sources. The compilers are the
# wrappers beside this file; scripts/windows-arm64-toolchain.sh installs both, with Zig, into
# the directory of the cross-built Qt, whose toolchain file loads this one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

set(KORVANE_ZIG_WRAPPERS ${CMAKE_CURRENT_LIST_DIR}/zig-aarch64-windows)
set(CMAKE_C_COMPILER ${KORVANE_ZIG_WRAPPERS}/cc)
set(CMAKE_CXX_COMPILER ${KORVANE_ZIG_WRAPPERS}/c++)
set(CMAKE_RC_COMPILER ${KORVANE_ZIG_WRAPPERS}/windres)
# The host's GNU ar cannot index ARM64 COFF objects.
set(CMAKE_AR /usr/bin/llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14 CACHE FILEPATH "")

# Build tools come from the host; libraries, headers and packages only from the roots that
# CMAKE_FIND_ROOT_PATH names (the cross-built Qt adds itself there).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
