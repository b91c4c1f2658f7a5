# The test programs' precompiled header. GoogleTest's header is about half of
# a small test source's compile time. It is compiled once per folder, with the
# standard headers most tests use, and the folder's test programs share it
# (their flags are the same). The support objects compile without it: they are
# few, and position-independent where the programs are not, which clang's
# precompiled headers must match. The headers are named as the compiler finds
# them, not by path, so the header and everything compiled with it are the
# same in every clone, and the compile cache serves a clone in a new folder.

# target is the folder's first test program, which makes the header (with the
# headers given after first before the shared ones), or a later one, which
# reuses the first's.
function(pickwell_test_pch target first)
  if(target STREQUAL first)
    target_precompile_headers(${target} PRIVATE ${ARGN} <gtest/gtest.h> <string> <vector> <functional> <algorithm>
      <map> <memory> <cstring> <cstdlib> <cstdio> <cmath>)
    # The header goes through the compile cache with its checksum beside it
    # (cmake/pchChecksum.sh).
    if(CMAKE_CXX_COMPILER_LAUNCHER AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
      set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
      # Clang's header names its source files by their full paths and cannot
      # be used where they are missing: served from the cache to a clone in
      # another folder after the first clone was deleted, it stopped every
      # compile that includes it. Its compile is therefore cached per build
      # folder; the sources that include it are not, as its checksum is the
      # same in every folder.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        list(TRANSFORM launcher REPLACE "^CCACHE_NOHASHDIR=1$" "CCACHE_HASHDIR=1")
      endif()
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
        "${PROJECT_SOURCE_DIR}/cmake/pchChecksum.sh;${launcher}")
    endif()
  else()
    target_precompile_headers(${target} REUSE_FROM ${first})
  endif()
  # Without its time stamps clang's precompiled header is the same in every
  # build, as the compile cache needs.
  target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()
# CMake gives clang the header as "-Xclang -include -Xclang <path>", a path the
# compile cache does not see as one and so hashes as the clone's own: every
# test source of a clang tree then missed the cache in a clone in a new folder.
# The sources that use the header name it with the driver's -include, which
# the cache rewrites like any path and which finds <header>.pch beside the
# header by itself; the cache then sees the precompiled header and hashes its
# checksum. The compile that makes the header keeps CMake's form, which does
# not look for <header>.pch (the file being made).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()
