# Runs a GoogleTest program (the arguments after the script: the program, then
# its arguments) and fails unless it both ends with status 0 and reaches
# GoogleTest's summary: a program that ends early with status 0 (a process
# exit inside a case) would otherwise pass with the rest of its cases unrun.
# Its output is shown as it comes.
# Called as "cmake -P gtestSummary.cmake <program> <arguments>...": the
# program's command starts at the fourth argument.
set(command "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 3 ${last})
  # A ";" inside an argument stays in it rather than splitting the list.
  string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")
  list(APPEND command "${argument}")
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output
  ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "The test program did not end with status 0: ${status}")
endif()
if(NOT output MATCHES "\\[  PASSED  \\] [0-9]+ tests?\\.")
  message(FATAL_ERROR "The test program ended with status 0 before GoogleTest's summary: a case ended the process")
endif()
