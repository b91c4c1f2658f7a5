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
  # termios and pseudo-terminals (the Windows console has its twin, test_utilConsoleWin)
  test_utilConsole
  # fork and wait for the check's stop (the Windows stops have their twin,
  # test_utilAssertWin)
  test_utilAssertLinux
  # replaces the C library's fsync to watch the write order; the Windows body
  # flushes its own handle with FlushFileBuffers, which a program cannot replace
  test_utilFileSync
  # fork and exit codes of the engine's fast exit
  test_TarnStartup
  # realpath and /proc (the Windows bodies have their twin, test_utilSystemWin)
  test_utilSystemLinux
  # fork, flock's folder, links and /proc of the Linux body of the save locks
  test_utilFileLockLinux
  # the font rasteriser of tools/ (FreeType is not cross-built)
  test_TarnFontPixels
  # the X events of the Linux window body
  test_TarnGraphicsNativeLinux
)
# App tests left out of the Windows set, with the reason:
list(APPEND PICKWELL_WINDOWS_SKIPPED_TESTS
  # the X display, XTest or the X fake game (tests/platform/windows/app has the Windows twins)
  test_appProgram test_appFrame test_luaDrivenRun test_screenAnalysisLua test_screenReaderCapture
  test_screenReaderInput test_screenReaderNoDisplay test_screenReaderPixels test_scriptApiHarness test_scriptApiKeys
  test_scriptApiProgram test_scriptApiTable test_scriptApiWidgets test_scriptImageCache test_exampleScripts
  test_updateRelease test_appWindowLost
  # the Linux program update: PickwellLinux staged with mode 0755 and restarted by exec in a forked child
  # (the Windows program's restart comes with the application's Windows behaviour)
  test_scriptUpdateProgram
  # the file layer's room seam, which only the Linux body asks
  test_scriptUpdateDiskFull
  # fork and wait, poll, setrlimit or the dynamic loader
  test_Settings test_screenReaderSave test_luaDrivenSandboxLinux test_scriptUpdateApply test_scriptUpdateSession
  test_thistleProgram
  # the render harness that only the Linux test build sets up
  test_plantFinderDraw test_scriptApiKeyState test_scriptImageDebug test_scriptUpdateScreens
  # std::filesystem paths are wide on Windows
  test_scriptUpdateManifest
  # runs the build's own cmake script, a tool of the build machine
  test_updateChannel
  # runs the build machine's runner of the Windows test programs
  test_wineRun
)
# Test programs that build and end under wine64 but fail there, each with what
# its run showed. They stay out of the run until each is mended or given a
# Windows expectation.
list(APPEND PICKWELL_WINDOWS_SKIPPED_TESTS
  # AppStartup.DataRootAndSearchFolders and EngineDataFromTheRootsLibTarn never end under wine 8, a wine
  # fault: the search folders they add in a temporary folder (and the working folder, watched for the life of
  # the process) each get a watcher holding the folder open in a blocking ReadDirectoryChangesW, and each
  # case's clean-up deletes them. Windows fails the pending read of a
  # folder being deleted, the watcher closes its handle and the deletion completes; wine 8 never completes
  # that read and reports no pending deletion, so the folder stays on disk and listed while its deletion
  # pends, and std::filesystem::remove_all lists its parent again and again (the FindFirstFileExW of a
  # backtrace, busy with the wineserver). The watch handle is opened as watchers should be (sharing read,
  # write and delete, backup semantics); overlapped, cancellable reads would not help, since nothing stops
  # the working folder's watcher
  test_appStartup
)

# Every test program of a lane shares one display. Those that send desktop
# input (pointer moves, clicks, keys: they reach whichever window has the
# focus, another test's too) run alone, and carry the label desktop_input, by
# which CI runs them one at a time on a display of their own beside the rest
# (scripts/ci-windows.sh); those that use the clipboard take turns. The tests that push their window's own events need not: under wine
# another program's new window takes the focus, and the focus coming back
# would take a key pushed in the same frame as let go, but the input tests'
# support keeps the window system's focus changes from their queues.
set(PICKWELL_WINDOWS_DESKTOP_INPUT_TESTS test_TarnInputWindow test_TarnUIPointer test_TarnRawMouseWin
  test_screenReaderCaptureWin test_screenReaderInputWin test_appProgramWin test_Greenlaunch)
set(PICKWELL_WINDOWS_CLIPBOARD_TESTS test_TarnClipboard test_TarnUIEditBox)
include(${PROJECT_SOURCE_DIR}/tests/testOrder.cmake)
include(${PROJECT_SOURCE_DIR}/tests/gtestRun.cmake)
include(${PROJECT_SOURCE_DIR}/tests/testPch.cmake)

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
  set(pch_first "")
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
    # The POSIX calls header comes first in the precompiled header, as it
    # comes first in the other test sources.
    if(NOT pch_first)
      set(pch_first ${name})
    endif()
    pickwell_test_pch(${name} ${pch_first} [["testCompatWin.h"]])
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    pickwell_gtest_command(command ${name})
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    pickwell_test_order(${name} ${name})
    if(name IN_LIST PICKWELL_WINDOWS_DESKTOP_INPUT_TESTS)
      set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE LABELS desktop_input)
    elseif(name IN_LIST PICKWELL_WINDOWS_CLIPBOARD_TESTS)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK clipboard)
    endif()
  endforeach()
endfunction()

# Every test program starts its child processes again when wine failed the
# start (tests/platform/windows/processStartRetryWin.cpp). The import slots
# it defines carry the architecture's link names.
add_library(test_process_start_retry OBJECT ${PROJECT_SOURCE_DIR}/tests/platform/windows/processStartRetryWin.cpp)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_definitions(test_process_start_retry PRIVATE
    "PICKWELL_IMPORT_SLOT_A=\"__imp__CreateProcessA@40\"" "PICKWELL_IMPORT_SLOT_W=\"__imp__CreateProcessW@40\"")
else()
  target_compile_definitions(test_process_start_retry PRIVATE
    "PICKWELL_IMPORT_SLOT_A=\"__imp_CreateProcessA\"" "PICKWELL_IMPORT_SLOT_W=\"__imp_CreateProcessW\"")
endif()

# Every test program's normal end waits until its threads have begun
# (tests/platform/windows/threadStartsBeforeExitWin.cpp).
add_library(test_thread_starts OBJECT ${PROJECT_SOURCE_DIR}/tests/platform/windows/threadStartsBeforeExitWin.cpp)

# The bodies of testCompatWin.h, compiled once for every test program.
add_library(test_compat_win OBJECT ${PROJECT_SOURCE_DIR}/tests/platform/windows/testCompatWin.cpp)
target_link_libraries(test_compat_win PRIVATE libUtil)
target_include_directories(test_compat_win PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/windows)
target_compile_definitions(test_compat_win PRIVATE _USE_MATH_DEFINES)

function(pickwell_windows_test_settings target folder)
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/${folder}
    ${PROJECT_SOURCE_DIR}/tests/platform/windows/${folder} ${PROJECT_SOURCE_DIR}/tests)
  # Before tests/: the Windows twins of platform test headers (fileTestPlatform.h).
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/windows)
  # _USE_MATH_DEFINES: mingw-w64 hides M_PI under -std=c++17, which the shared tests use.
  # The test programs take testCompatWin.h through their precompiled header
  # (a header given before it would keep the compiler from using that).
  get_target_property(kind ${target} TYPE)
  if(NOT kind STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/platform/windows/testCompatWin.h)
  endif()
  # As in the Linux trees, the test sources compile without optimisation in
  # optimised builds, and without debug information, which their links strip
  # anyway (below). The code under test keeps the build's flags.
  target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-O0;-g0>")
  if(kind STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:test_compat_win> $<TARGET_OBJECTS:test_process_start_retry>
      $<TARGET_OBJECTS:test_thread_starts>)
    # The test programs are linked without the debug information: copying it
    # out of the static libraries into every one of them was most of the
    # build's time. The deliverables keep theirs.
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
  target_compile_definitions(${target} PRIVATE _USE_MATH_DEFINES)
endfunction()

pickwell_windows_tests(libUtil libUtil)
pickwell_windows_tests(libTarn libTarn libUtil)
# The screen reader's reference scans, text reader and plant finder passes,
# which the search, text-reading and plant-finder tests compare with.
add_library(pickwell_ref STATIC ${PROJECT_SOURCE_DIR}/tests/ref/screenReaderRef.cpp
  ${PROJECT_SOURCE_DIR}/tests/ref/textReaderRef.cpp ${PROJECT_SOURCE_DIR}/tests/ref/plantFinderRef.cpp)
target_include_directories(pickwell_ref PUBLIC ${PROJECT_SOURCE_DIR}/tests/ref)
target_link_libraries(pickwell_ref PUBLIC pickwell_app)
pickwell_windows_tests(app pickwell_ref pickwell_app)
pickwell_windows_tests(launcher libUtil)
# The tests of the programs start them from the laid-out folder.
foreach(name test_appProgramWin test_Greenlaunch)
  if(TARGET ${name})
    add_dependencies(${name} pickwell_folder)
  endif()
endforeach()
# The window program with its elevation seams set from the environment, for
# the menu's administrator row (wine runs every process elevated); a test
# program, never laid out with the deliverable.
if(TARGET test_appProgramWin)
  add_executable(PickwellSeamed WIN32 ${PROJECT_SOURCE_DIR}/app/main.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/windows/app/seamedProgramWin.cpp)
  target_link_libraries(PickwellSeamed PRIVATE pickwell_app)
  add_dependencies(test_appProgramWin PickwellSeamed)
endif()
# The updater's permission question is the real message box, shown in the
# engine tests' UI harness.
if(TARGET test_scriptUpdatePermissionWin)
  target_sources(test_scriptUpdatePermissionWin PRIVATE $<TARGET_OBJECTS:test_support_libTarn>)
  target_include_directories(test_scriptUpdatePermissionWin PRIVATE ${PROJECT_SOURCE_DIR}/tests/libTarn)
endif()
# The scripts' server lives as long as the program and keeps its port; the
# failed-listen case chooses the port, so it runs in a process of its own
# (the program's test leaves it out). The tests let the system choose the
# server's port, so none depends on port 3007 being free.
if(TARGET test_luaNet)
  set(luanet_own_case ScriptServer.FailedListenIsReportedAndRetried)
  pickwell_gtest_command(command test_luaNet --gtest_filter=${luanet_own_case})
  add_test(NAME test_luaNet.${luanet_own_case} COMMAND ${command})
  set_tests_properties(test_luaNet PROPERTIES ENVIRONMENT GTEST_FILTER=-${luanet_own_case})
  set_tests_properties(test_luaNet test_luaNet.${luanet_own_case} PROPERTIES TIMEOUT 300)
endif()

# The start-up test carries a tiny library as a resource of type "DLL" (the
# resource library loader's fixture, itself carrying a pack too short to hold
# a header), built here, and a pack "data.pack" of
# type "PACK" that packgen makes from tests/platform/windows/libTarn/resourcePack;
# windres binds both in.
if(TARGET test_TarnStartupWin)
  enable_language(RC)
  add_library(tarn_resource_probe SHARED ${PROJECT_SOURCE_DIR}/tests/platform/windows/libTarn/resourceProbe.c)
  set_target_properties(tarn_resource_probe PROPERTIES PREFIX "" OUTPUT_NAME resourceProbe
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/probe)
  # The library carries a pack of four bytes, shorter than a pack header.
  set(probe_tiny_pack ${PROJECT_BINARY_DIR}/probe/tiny.pack)
  file(WRITE ${probe_tiny_pack} "tiny")
  file(WRITE ${PROJECT_BINARY_DIR}/resourceProbeTiny.rc "data.pack PACK \"${probe_tiny_pack}\"\n")
  target_sources(tarn_resource_probe PRIVATE ${PROJECT_BINARY_DIR}/resourceProbeTiny.rc)
  set(probe_dll ${PROJECT_BINARY_DIR}/probe/resourceProbe.dll)
  set(probe_rc ${PROJECT_BINARY_DIR}/resourceProbe.rc)
  set(probe_pack_dir ${PROJECT_SOURCE_DIR}/tests/platform/windows/libTarn/resourcePack)
  file(GLOB_RECURSE probe_pack_files CONFIGURE_DEPENDS ${probe_pack_dir}/*)
  set(probe_pack ${PROJECT_BINARY_DIR}/probe/data.pack)
  add_custom_command(OUTPUT ${probe_pack} COMMAND packgen ${probe_pack_dir} ${probe_pack}
    DEPENDS packgen ${probe_pack_files} COMMENT "Packing the start-up test's resource pack")
  add_custom_target(tarn_resource_pack DEPENDS ${probe_pack})
  file(WRITE ${probe_rc} "PROBE.DLL DLL \"${probe_dll}\"\ndata.pack PACK \"${probe_pack}\"\n")
  set_source_files_properties(${probe_rc} PROPERTIES OBJECT_DEPENDS "${probe_dll};${probe_pack}")
  target_sources(test_TarnStartupWin PRIVATE ${probe_rc})
  add_dependencies(test_TarnStartupWin tarn_resource_probe tarn_resource_pack)
endif()

# Every test finds the checkout and the build through its environment
# (tests/testPaths.h), not through texts compiled into it: no object file then
# depends on where the checkout lies, and a clone in a new folder reuses the
# compile cache.
get_directory_property(pickwell_all_tests TESTS)
set_property(TEST ${pickwell_all_tests} APPEND PROPERTY ENVIRONMENT
  "PICKWELL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "PICKWELL_BINARY_DIR=${PROJECT_BINARY_DIR}")
