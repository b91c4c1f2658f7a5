# Windows, 32-bit (the deliverable). Its programs run only where the kernel
# runs 32-bit programs (wine32).
set(PICKWELL_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
