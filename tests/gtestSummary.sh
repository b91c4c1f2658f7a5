#!/bin/bash
# Runs a GoogleTest program (the arguments: the program, then its arguments)
# and fails unless it both ends with status 0 and reaches GoogleTest's summary:
# a program that ends early with status 0 (a process exit inside a case) would
# otherwise pass with the rest of its cases unrun. Its output (standard output
# and standard error in one stream) is shown as it comes.
#
# It runs around every test, so it is a shell with two small tools: a CMake
# script in its place cost ten times the processor time per test.
# tee copies the output to the wrapper's own (descriptor 3), which the program
# does not inherit.
exec 3>&1
summaries=$("$@" 2>&1 3>&- | tee /dev/fd/3 | grep -cE '\[  PASSED  \] [0-9]+ tests?\.'
  exit "${PIPESTATUS[0]}")
status=$?
if [ "$status" != 0 ]; then
  echo "The test program did not end with status 0: $status"
  exit 1
fi
if [ "$summaries" = 0 ]; then
  echo "The test program ended with status 0 before GoogleTest's summary: a case ended the process"
  exit 1
fi
