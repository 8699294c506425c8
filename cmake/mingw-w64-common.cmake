# Shared part of the mingw-w64 toolchain files: the caller sets BREVANTIX_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR. Uses the POSIX thread model of the compilers (std::thread needs it)
# and links everything statically, so that the programs run without any DLL beside them.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${BREVANTIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVANTIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BREVANTIX_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the mingw-w64 tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${BREVANTIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: the .exe files need no DLL of the compiler.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
