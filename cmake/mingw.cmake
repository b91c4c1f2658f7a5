# Cross-compiles for Windows with mingw-w64's posix-thread compilers (the
# win32-thread ones lack std::thread and std::mutex); the architecture comes
# from PICKWELL_MINGW_ARCH (set by mingw-i686.cmake or mingw-x86_64.cmake).
# WIN_PREFIX names the folder the Windows dependencies were installed into by
# scripts/windows-deps.sh.
set(arch ${PICKWELL_MINGW_ARCH})
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${arch})
set(CMAKE_C_COMPILER   ${arch}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${arch}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  ${arch}-w64-mingw32-windres)
set(CMAKE_AR           ${arch}-w64-mingw32-gcc-ar-posix)
set(CMAKE_RANLIB       ${arch}-w64-mingw32-gcc-ranlib-posix)
if(NOT DEFINED WIN_PREFIX)
  set(WIN_PREFIX "$ENV{WIN_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${arch}-w64-mingw32 ${WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
