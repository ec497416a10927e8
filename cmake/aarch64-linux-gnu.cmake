# Cross build for aarch64 Linux (64-bit Arm: the phones' and tablets'
# processor) with Debian's g++-aarch64-linux-gnu, against Debian's arm64
# packages unpacked into a sysroot (tools/arm64-sysroot.sh makes one;
# tools/build-arm64.sh passes it). Binaries the build or the tests run go
# through qemu-user, which needs no binfmt_misc registration.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_SYSROOT=DIR ...
# or SLUSH_ARM64_SYSROOT=DIR in the environment.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(NOT CMAKE_SYSROOT)
  set(CMAKE_SYSROOT "$ENV{SLUSH_ARM64_SYSROOT}")
endif()
if(NOT CMAKE_SYSROOT OR NOT EXISTS "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "aarch64 toolchain: CMAKE_SYSROOT (or SLUSH_ARM64_SYSROOT) must name an arm64 sysroot, "
                      "e.g. the one tools/arm64-sysroot.sh prints; got \"${CMAKE_SYSROOT}\"")
endif()

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# g++ notes that GCC 10 changed how aarch64 passes some small structs; that
# only matters when linking objects built by a GCC older than 10, never here.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# Libraries, headers and CMake packages only from the sysroot; programs
# (pkg-config, the generators' host tools) from the machine.
set(CMAKE_FIND_ROOT_PATH "${CMAKE_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The machine's pkg-config reads the sysroot's .pc files and prefixes their
# -I/-L paths with the sysroot.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs the build runs (soundgen, slushtex) and the tests' discovery go
# through the emulator; -L makes the sysroot the emulated program's root for
# its loader, libraries and data files.
find_program(SLUSH_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SLUSH_QEMU_AARCH64};-L;${CMAKE_SYSROOT}")
