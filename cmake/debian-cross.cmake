# A cross build with Debian's cross compiler for `tally_triple`, whose
# programs run here under `tally_emulator`, qemu-user's program for that
# machine (named by Debian's emulator, not by the triple: qemu-ppc64le for
# powerpc64le-linux-gnu), or natively when it is unset. Included by the
# toolchain file of each machine:
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
string(REGEX MATCH "^[^-]+" tally_processor ${tally_triple})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${tally_processor})
set(CMAKE_C_COMPILER ${tally_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tally_triple}-g++)

# Libraries, headers and packages of the target machine only.
set(CMAKE_FIND_ROOT_PATH /usr/${tally_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest starts the tests through this, and the tests start the programs
# through it too; -L finds the target's dynamic loader and libraries.
if(DEFINED tally_emulator)
  find_program(TALLY_QEMU ${tally_emulator} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLY_QEMU} -L /usr/${tally_triple})
endif()
