# Cross-builds for 64-bit ARM with Debian's cross compiler and multiarch
# libraries (libgtest-dev:arm64 for the tests), and runs what it builds under
# qemu-user: ctest, gtest_discover_tests and the tests' own child processes
# all start aarch64 programs through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries of the target: its C library under /usr/aarch64-linux-gnu,
# multiarch packages under /usr/lib/aarch64-linux-gnu, found through /usr.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The processor model comes from QEMU_CPU in the environment when set.
find_program(CONSOLETOOLS_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CONSOLETOOLS_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
