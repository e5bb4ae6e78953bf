# Debian's cross compiler for 32-bit ARM with hardware floating point
# (armhf); see debian-cross.cmake.
set(tally_triple arm-linux-gnueabihf)
set(tally_emulator qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
