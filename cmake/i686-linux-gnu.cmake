# Debian's cross compiler for 32-bit x86, whose programs run natively on an
# x86-64 machine: linked statically, they need none of Debian's i386
# libraries. See debian-cross.cmake.
set(tally_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
