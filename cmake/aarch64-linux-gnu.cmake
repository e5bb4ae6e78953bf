# Debian's cross compiler for arm64; see debian-cross.cmake.
set(tally_triple aarch64-linux-gnu)
set(tally_emulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
