# Windows, 32-bit (the deliverable). Its programs run only where the kernel
# runs 32-bit programs (wine32).
set(PICKWELL_MINGW_ARCH i686)
# mingw-w64's runtime headers give 32-bit Windows a 32-bit time_t, which ends
# in January 2038; with this macro time_t and the time functions are the
# 64-bit ones (scripts/windows-deps.sh builds the dependencies the same way).
set(CMAKE_C_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT")
set(CMAKE_CXX_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT")
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
