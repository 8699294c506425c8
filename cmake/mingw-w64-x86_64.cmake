# Cross build for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-win64 --toolchain cmake/mingw-w64-x86_64.cmake \
#         -DBREVANTIX_GUI=OFF -DBREVANTIX_BENCH=OFF
# The test programs run under Wine (wine64) through ctest when Wine is installed.

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BREVANTIX_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Debian's wine64 package puts its loader outside PATH.
find_program(BREVANTIX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BREVANTIX_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${BREVANTIX_WINE64})
endif()
