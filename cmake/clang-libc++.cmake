# clang 16 with LLVM's own C++ library, libc++ 16, natively:
#   cmake -S . -B build-libc++ --toolchain cmake/clang-libc++.cmake
# GoogleTest must be built with the same library (see .ci/run).
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++ -lc++abi")
