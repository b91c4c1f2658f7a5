# The test programs that run longest start first. A new build folder has no
# timings of earlier runs, so ctest would start the tests in the order they
# were declared, and a long one declared late would run on alone at the end of
# the run, with the other slots idle. Longest first (as measured under
# AddressSanitizer and under wine); a program's GL-lane copies share its place.
set(PICKWELL_LONG_TESTS
  test_luaDrivenRun test_appProgram test_scriptUpdateSession test_plantFinder test_updateCheck test_thistleRules
  test_updateRelease test_exampleScripts test_scriptUpdateProgram test_fontgen test_scriptApiTable test_TarnUIDialogs
  test_screenAnalysis test_utilAsyncGlobal
  # the Windows set's own
  test_TarnWindowHookWin test_appProgramWin test_utilConsoleWin test_scriptUpdatePermissionWin)

# Gives the ctest tests after name (those of the test program name) the
# program's place in that order.
function(pickwell_test_order name)
  list(FIND PICKWELL_LONG_TESTS ${name} rank)
  if(rank GREATER_EQUAL 0)
    list(LENGTH PICKWELL_LONG_TESTS count)
    math(EXPR cost "${count} - ${rank}")
    set_tests_properties(${ARGN} PROPERTIES COST ${cost})
  endif()
endfunction()
