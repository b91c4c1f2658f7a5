#!/bin/bash
# The cases of the test wrapper (the script given as the first argument): a
# table of programs (shell commands standing in for test programs), the status
# the wrapper must end with, and a text its output must hold.
wrapper=$1
failed=0
summary='echo "[==========] 2 tests from 1 test suite ran."; echo "[  PASSED  ] 2 tests."'
# Four words per case: name, command, status, expected text.
cases=(
  "passes" "$summary" 0 "[  PASSED  ] 2 tests."
  "one test" "echo '[  PASSED  ] 1 test.'" 0 "[  PASSED  ] 1 test."
  "the summary on standard error" "{ $summary; } >&2" 0 "[  PASSED  ] 2 tests."
  "ends with status 0 before the summary" "echo '[ RUN      ] A.B'; exit 0" 1 "before GoogleTest's summary"
  "no output at all" "true" 1 "before GoogleTest's summary"
  "a failing status after the summary" "$summary; exit 1" 1 "did not end with status 0: 1"
  "killed after the summary" "$summary; kill -9 \$\$" 1 "did not end with status 0: 137"
  "a summary of failures" "echo '[  FAILED  ] 1 test, listed below:'; exit 1" 1 "did not end with status 0: 1"
  "much output without a line end" "head -c 3000000 /dev/zero | tr '\\0' x; echo; $summary" 0 "[  PASSED  ] 2 tests."
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]} command=${cases[i + 1]} status=${cases[i + 2]} text=${cases[i + 3]}
  output=$("$wrapper" bash -c "$command" 2>&1)
  got=$?
  if [ "$got" != "$status" ] || [[ $output != *"$text"* ]]; then
    echo "FAILED: $name: status $got (expected $status), output:"; printf '%s\n' "${output: -400}"
    failed=1
  fi
done
# Programs that pass only when the wrapper hands them what they check: their
# arguments unchanged (spaces, a semicolon, an empty one, a pattern), and no
# descriptor 3 (the wrapper's copy of the output, which a child the program
# leaves behind would otherwise hold open).
checks=(
  "arguments" '[ "$1" = "a b;c" ] && [ -z "$2" ] && [ "$3" = "*" ]'
  "no descriptor of the wrapper's" '[ ! -e "/proc/$$/fd/3" ]'
)
for ((i = 0; i < ${#checks[@]}; i += 2)); do
  output=$("$wrapper" bash -c "${checks[i + 1]} && echo '[  PASSED  ] 1 test.'" prog "a b;c" "" "*" 2>&1)
  got=$?
  if [ "$got" != 0 ]; then
    echo "FAILED: ${checks[i]}: status $got, output:"; printf '%s\n' "$output"
    failed=1
  fi
done
exit "$failed"
