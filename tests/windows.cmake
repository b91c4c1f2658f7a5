# The Windows test set: the platform-neutral tests of libUtil and libTarn, and
# the Windows tests under tests/platform/windows. Each test program is one
# ctest test (a wine start per test case would cost minutes); it runs through
# the toolchain's emulator (wine), in the OpenGL 3.1 lane only.
find_package(GTest 1.12 REQUIRED CONFIG)

# The tests find the generated data (the default font and the skin) under the
# build's generated/ folder; the Windows build's comes from the host build.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
file(CREATE_LINK ${PICKWELL_GENERATED_DIR}/data ${PROJECT_BINARY_DIR}/generated/data SYMBOLIC)

# Tests left out of the Windows set, with the reason:
set(PICKWELL_WINDOWS_SKIPPED_TESTS
  # fork, pipes, sockets through POSIX headers: the network layer has no Windows body yet
  test_TarnNet test_utilFetch test_TarnUIURL
  # termios and pseudo-terminals
  test_utilConsole
  # fork and wait for the check's stop; syscall-level sync checks
  test_utilAssert test_utilFileSync
  # fork and exit codes of the engine's fast exit
  test_TarnStartup
  # tests/libUtil/fileTestSupport.h limits file sizes with setrlimit and lists
  # descriptors through dirent: it needs a Windows twin
  test_utilFile test_utilBinLoader test_utilFileWrap test_utilPackFile test_TarnSettings test_TarnTextureData
  # realpath and /proc
  test_utilSystem
  # the font rasteriser of tools/ (FreeType is not cross-built)
  test_TarnFontPixels
)
# Test programs that build and end under wine64 but fail there, each with what
# its run showed. They stay out of the run until each is mended or given a
# Windows expectation.
list(APPEND PICKWELL_WINDOWS_SKIPPED_TESTS
)

# Every tests/<folder>/test_<name>.cpp and tests/platform/windows/<folder>/
# test_<name>.cpp becomes a test program linked against the given libraries.
function(pickwell_windows_tests folder)
  set(win_folder ${PROJECT_SOURCE_DIR}/tests/platform/windows/${folder})
  file(GLOB test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/test_*.cpp ${win_folder}/test_*.cpp)
  file(GLOB support_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/support_*.cpp
    ${win_folder}/support_*.cpp)
  # Linux bodies stay out, and so does support_exitThreads.cpp: it ends SDL's
  # and Mesa's threads for LeakSanitizer through /proc and the dynamic loader.
  list(FILTER support_sources EXCLUDE REGEX "(Linux|support_exitThreads)\\.cpp$")
  set(support_objects "")
  if(support_sources)
    add_library(test_support_${folder} OBJECT ${support_sources})
    pickwell_windows_test_settings(test_support_${folder} ${folder} ${ARGN})
    set(support_objects $<TARGET_OBJECTS:test_support_${folder}>)
  endif()
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST PICKWELL_WINDOWS_SKIPPED_TESTS)
      continue()
    endif()
    add_executable(${name} ${src} ${support_objects})
    pickwell_windows_test_settings(${name} ${folder} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

function(pickwell_windows_test_settings target folder)
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/${folder}
    ${PROJECT_SOURCE_DIR}/tests/platform/windows/${folder} ${PROJECT_SOURCE_DIR}/tests)
  # _USE_MATH_DEFINES: mingw-w64 hides M_PI under -std=c++17, which the shared tests use.
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/platform/windows/testCompatWin.h)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/windows/testCompatWin.cpp)
  endif()
  target_compile_definitions(${target} PRIVATE _USE_MATH_DEFINES PICKWELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PICKWELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

pickwell_windows_tests(libUtil libUtil)
pickwell_windows_tests(libTarn libTarn libUtil)

# The start-up test carries a tiny library as a resource of type "DLL" (the
# resource library loader's fixture), built here and bound in by windres.
if(TARGET test_TarnStartupWin)
  enable_language(RC)
  add_library(tarn_resource_probe SHARED ${PROJECT_SOURCE_DIR}/tests/platform/windows/libTarn/resourceProbe.c)
  set_target_properties(tarn_resource_probe PROPERTIES PREFIX "" OUTPUT_NAME resourceProbe
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/probe)
  set(probe_dll ${PROJECT_BINARY_DIR}/probe/resourceProbe.dll)
  set(probe_rc ${PROJECT_BINARY_DIR}/resourceProbe.rc)
  file(WRITE ${probe_rc} "PROBE.DLL DLL \"${probe_dll}\"\n")
  set_source_files_properties(${probe_rc} PROPERTIES OBJECT_DEPENDS ${probe_dll})
  target_sources(test_TarnStartupWin PRIVATE ${probe_rc})
  add_dependencies(test_TarnStartupWin tarn_resource_probe)
endif()
