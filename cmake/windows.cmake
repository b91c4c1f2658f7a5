# The Windows build (cross-compiled with cmake/mingw-*.cmake against the prefix
# scripts/windows-deps.sh makes): the libraries with their Windows bodies and
# the Windows test set. The application is built as its library only.
#
# The data generators of tools/ run on the build machine: they come from a
# native build named by PICKWELL_HOST_BUILD (default: the build folder beside
# this one, "build"), which must have been built first.
set(PICKWELL_HOST_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH "Native build that provides the data generators")
set(PICKWELL_GENERATED_DIR "${PICKWELL_HOST_BUILD}/generated" CACHE INTERNAL "Root of the generated data files")
# What the Windows build takes from the native build: the two generators it
# runs and the generated font and skin it lays out. Checked here, so that a
# missing one stops the configure with the command that makes it, not the
# build at its first step.
set(host_missing "")
foreach(tool unicodegen packgen)
  if(NOT EXISTS "${PICKWELL_HOST_BUILD}/tools/${tool}")
    list(APPEND host_missing "${PICKWELL_HOST_BUILD}/tools/${tool}")
  endif()
endforeach()
if(NOT EXISTS "${PICKWELL_GENERATED_DIR}/data")
  list(APPEND host_missing "${PICKWELL_GENERATED_DIR}/data")
endif()
if(host_missing)
  list(JOIN host_missing "\n  " host_missing_text)
  message(FATAL_ERROR "The Windows build needs the native build's data generators and generated data, "
    "which are missing:\n  ${host_missing_text}\nMake them first (PICKWELL_HOST_BUILD names the native build):\n"
    "  cmake -S . -B build -G Ninja && cmake --build build --target unicodegen packgen pickwell_generated_data")
endif()
foreach(tool unicodegen packgen)
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${PICKWELL_HOST_BUILD}/tools/${tool}")
endforeach()
add_custom_target(pickwell_generated_data)
# Build inputs from the build machine's packages (the find root holds only the
# Windows prefix).
set(PICKWELL_UNICODE_DATA /usr/share/unicode/UnicodeData.txt)

# The POSIX file calls with 64-bit records on both architectures: stat and
# fstat are the C runtime's _stat64 and _fstat64 (64-bit times and sizes),
# not its narrow ones, whose times are 32-bit on 32-bit Windows and whose
# sizes are 32-bit on both (cmake/checkImports.cmake stops a program that
# imports a narrow one). Only this project's code: the dependencies share no
# such record with it.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# Everything is linked statically: the programs need no DLL but the system's.
add_link_options(-static)
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
# pkg-config must see only the prefix (else it answers with the host's Lua).
set(ENV{PKG_CONFIG_LIBDIR} "${WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The static packages' targets under the names libTarn links.
find_package(SDL2_mixer REQUIRED CONFIG)
if(NOT TARGET SDL2_mixer::SDL2_mixer)
  add_library(SDL2_mixer::SDL2_mixer ALIAS SDL2_mixer::SDL2_mixer-static)
endif()
find_package(glew REQUIRED CONFIG)
if(NOT TARGET GLEW::GLEW)
  add_library(GLEW::GLEW ALIAS GLEW::glew_s)
endif()

add_subdirectory(libUtil)
add_subdirectory(libTarn)
add_subdirectory(app)
add_subdirectory(launcher)

# The deliverable laid out as it runs: <build>/Pickwell holds Pickwell.exe,
# Greenlaunch.exe, LICENSE.TXT (beside the executable it makes the folder the
# data root), the vegetable bot's two sounds, data/ (the application's
# pictures, the engine's shaders, images, particles and sounds, and the
# generated font and skin) and the example game in games/Examples, which the
# game list shows through the data root as the Linux program shows its own.
# Rebuilt whenever a program or a data file changes.
set(PICKWELL_FOLDER ${CMAKE_BINARY_DIR}/Pickwell)
file(GLOB_RECURSE folder_data CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/* ${PROJECT_SOURCE_DIR}/libTarn/data/*
  ${PICKWELL_GENERATED_DIR}/data/* ${PROJECT_SOURCE_DIR}/games/Examples/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/folder.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PICKWELL_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PICKWELL_FOLDER}/data
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Pickwell> $<TARGET_FILE:Greenlaunch>
    ${PROJECT_SOURCE_DIR}/LICENSE.TXT ${PROJECT_SOURCE_DIR}/Complete.wav
    ${PROJECT_SOURCE_DIR}/InterventionRequired.wav ${PICKWELL_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data ${PICKWELL_FOLDER}/data
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/libTarn/data ${PICKWELL_FOLDER}/data
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PICKWELL_GENERATED_DIR}/data ${PICKWELL_FOLDER}/data
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/games/Examples ${PICKWELL_FOLDER}/games/Examples
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/folder.stamp
  DEPENDS Pickwell Greenlaunch ${folder_data} ${PROJECT_SOURCE_DIR}/LICENSE.TXT
  COMMENT "Laying out the Pickwell folder")
add_custom_target(pickwell_folder ALL DEPENDS ${CMAKE_BINARY_DIR}/folder.stamp)

if(PICKWELL_TESTS)
  enable_testing()
  include(${PROJECT_SOURCE_DIR}/tests/windows.cmake)
endif()

# Every program the build makes is read for C runtime imports with narrow
# times or file sizes (cmake/checkImports.cmake): such an import means a call
# that loses a time's upper half or a size beyond 2 GiB on this architecture,
# and it stops the build. One stamp per program, so only a relinked program
# is read again.
function(pickwell_programs_of dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(programs "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(type STREQUAL "EXECUTABLE" AND NOT excluded)
      list(APPEND programs ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    pickwell_programs_of(${sub} more)
    list(APPEND programs ${more})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()
find_program(PICKWELL_OBJDUMP ${PICKWELL_MINGW_ARCH}-w64-mingw32-objdump REQUIRED)
pickwell_programs_of(${PROJECT_SOURCE_DIR} pickwell_programs)
set(import_stamps "")
foreach(program ${pickwell_programs})
  set(stamp ${CMAKE_BINARY_DIR}/imports/${program}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${PICKWELL_OBJDUMP} -DARCH=${PICKWELL_MINGW_ARCH}
      -DPROGRAM=$<TARGET_FILE:${program}> -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/checkImports.cmake
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/checkImports.cmake
    COMMENT "Checking the C runtime imports of ${program}" VERBATIM)
  list(APPEND import_stamps ${stamp})
endforeach()
add_custom_target(pickwell_narrow_imports ALL DEPENDS ${import_stamps})
