# Debian's cross compiler for 32-bit big-endian MIPS, where a misaligned
# access raises SIGBUS; see debian-cross.cmake.
set(tally_triple mips-linux-gnu)
set(tally_emulator qemu-mips)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
