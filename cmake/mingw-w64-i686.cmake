# Cross build for 32-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-win32 --toolchain cmake/mingw-w64-i686.cmake \
#         -DBREVANTIX_GUI=OFF -DBREVANTIX_BENCH=OFF
# Compiled only: running 32-bit programs would need Wine's 32-bit half (i386 packages).

set(CMAKE_SYSTEM_PROCESSOR i686)
set(BREVANTIX_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
