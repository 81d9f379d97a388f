# Cross build for the controller: Debian armhf (32-bit little-endian ARM,
# hard float) with the arm-linux-gnueabihf compiler and the multiarch armhf
# libraries in /usr/lib/arm-linux-gnueabihf.
#   cmake -S . -B build-armhf --toolchain cmake/armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(triplet arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})

# Multiarch libraries live under the build machine's own root, in their
# triplet directories; programs (pkg-config, nm, python) are the build
# machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the armhf and the architecture-independent .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Target programs (tests, gtest discovery) run under qemu. The prefix supplies
# the loader of the cross glibc; the guest's library path puts that glibc
# first, so loader and libc always match, then the multiarch libraries.
# QEMU_LD_PREFIX carries the prefix to armhf children started through binfmt.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-arm -L /usr/${triplet}
    -E QEMU_LD_PREFIX=/usr/${triplet}
    -E LD_LIBRARY_PATH=/usr/${triplet}/lib:/usr/lib/${triplet})
