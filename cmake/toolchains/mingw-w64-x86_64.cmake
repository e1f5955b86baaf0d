# Cross-builds rttyoff.exe for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix): the POSIX thread model, which std::thread
# and the C++ library's mutexes need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RTTYOFF_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RTTYOFF_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RTTYOFF_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RTTYOFF_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${RTTYOFF_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs no DLL beyond the system's: the C and C++
# runtimes and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
