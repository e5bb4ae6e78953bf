# Debian's cross compiler for big-endian s390x; see debian-cross.cmake.
set(tally_triple s390x-linux-gnu)
set(tally_emulator qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
