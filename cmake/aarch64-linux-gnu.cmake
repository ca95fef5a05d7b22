# Cross-compiling for 64-bit ARM Linux (Raspberry Pi 4 and 5, ARM boards and
# laptops) with Debian's aarch64 cross compiler, against Debian's arm64
# packages installed beside the machine's own (multiarch: their libraries in
# /usr/lib/aarch64-linux-gnu, their headers in /usr/include and
# /usr/include/aarch64-linux-gnu): `make arm64` builds into build-arm64/.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

# The ARM64 root is / itself: libraries and packages only from the arm64
# multiarch folders (CMAKE_LIBRARY_ARCHITECTURE keeps the machine's own
# x86-64 ones out); programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

# pkg-config of the arm64 packages (pkgconf:arm64): their .pc files only.
set(PKG_CONFIG_EXECUTABLE ${triple}-pkg-config CACHE FILEPATH "pkg-config for ARM64")

# The tests run under qemu-user with / as the ARM64 root (its dynamic loader
# and the arm64 libraries are installed there).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
