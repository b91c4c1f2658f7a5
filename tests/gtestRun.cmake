# The ctest command of a GoogleTest program: the program (through the
# toolchain's emulator when cross-compiling) run by gtestSummary.sh, which
# fails the test when the program ends before GoogleTest's summary, even with
# status 0. Into out: the command for the program target and its arguments.
function(pickwell_gtest_command out target)
  set(${out} ${PROJECT_SOURCE_DIR}/tests/gtestSummary.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:${target}> ${ARGN} PARENT_SCOPE)
endfunction()
