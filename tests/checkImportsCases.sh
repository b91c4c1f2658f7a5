#!/bin/bash
# The cases of the Windows build's import check (cmake/checkImports.cmake,
# the script given as the first argument, run by the cmake given as the
# second): a table of programs, each a small file holding the DLL names a
# program's file holds, read by a stand-in objdump that prints the case's
# dump; the status the check must end with and a text its output must hold.
# A passing program gets its stamp, a failing one none.
check=$1
cmake=${2:-cmake}
failed=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The stand-in objdump: prints the dump of the case, or fails as asked.
cat > "$dir/objdump" << 'EOF'
#!/bin/sh
[ -f "$(dirname "$0")/objdump-fails" ] && { echo "objdump: file format not recognized" >&2; exit 1; }
cat "$(dirname "$0")/dump"
EOF
chmod +x "$dir/objdump"

# dump DLL NAME... [-- DLL NAME...]: an import table as objdump -p prints it
# (a header, then per DLL its name, the column line and one line per
# function: address, hint, name), between the parts that come before and
# after it.
dump() {
  printf 'Subsystem\t\t00000002\t(Windows GUI)\n\n'
  printf 'The Import Tables (interpreted .idata section contents)\n'
  printf ' vma:            Hint    Time      Forward  DLL       First\n'
  printf '                 Table   Stamp     Chain    Name      Thunk\n'
  local address=12408 hint=100 name
  while [ $# -gt 0 ]; do
    printf ' 0090c064\t0090c570 00000000 00000000 00910c2c 0090d0ac\n\n'
    printf '\tDLL Name: %s\n\tvma:  Hint/Ord Member-Name Bound-To\n' "$1"
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
      printf '\t%x\t %4d  %s\n' "$address" "$hint" "$1"
      address=$((address + 14)) hint=$((hint + 1))
      shift
    done
    [ $# -gt 0 ] && shift
    printf '\n'
  done
  printf ' 0090c014\t00000000 00000000 00000000 00000000 00000000\n\n\n'
  # What follows the import table: names there are not imports.
  printf 'The Function Table (interpreted .pdata section contents)\n'
  printf 'PE File Base Relocations (interpreted .reloc section contents)\n'
  printf '\t_stat time _utime\n'
}
wide=(_stat64 _wstat64 _time64 _utime64 fopen _localtime64)
good=$(dump KERNEL32.dll CloseHandle CreateFileW -- msvcrt.dll "${wide[@]}")
# The same table in layouts this check does not read: the function lines
# spaced differently (no tabs), the DLL lines named otherwise.
spaced=$(sed 's/\t/    /g' <<< "$good")
renamed=$(sed 's/DLL Name:/Dll:/' <<< "$good")
# The programs' files, as printf formats (a shell string holds no NUL).
crt='MZ\220\000KERNEL32.dll\000msvcrt.dll\000'
ucrt='MZ\220\000KERNEL32.dll\000api-ms-win-crt-time-l1-1-0.dll\000'
launcher='MZ\220\000KERNEL32.dll\000'

# Six fields per case: name, architecture, dump (or "fails" for an objdump
# that fails), the program's file, the status, and the expected text.
cases=(
  "64-bit forms only" i686 "$good" "$crt" 0 ""
  "the launcher, which imports nothing from the runtime" i686
    "$(dump KERNEL32.dll CloseHandle ExitProcess)" "$launcher" 0 ""
  "a narrow stat on x86_64" x86_64 "$(dump msvcrt.dll fopen _stat _wstat)" "$crt" 1
    "narrow times or sizes: _stat (msvcrt.dll), _wstat (msvcrt.dll)"
  "time on i686" i686 "$(dump KERNEL32.dll Sleep -- msvcrt.dll time)" "$crt" 1 "sizes: time (msvcrt.dll)"
  "time on x86_64, where it is 64-bit" x86_64 "$(dump msvcrt.dll time)" "$crt" 0 ""
  "a narrow time from the runtime's api set" i686 "$(dump api-ms-win-crt-time-l1-1-0.dll _time32)" "$ucrt" 1
    "_time32 (api-ms-win-crt-time-l1-1-0.dll)"
  "no import table" i686 "Subsystem 00000002" "$crt" 1 "no import line of it was read"
  "function lines spaced otherwise" i686 "$spaced" "$crt" 1 "names the C runtime DLL msvcrt.dll, but no import line"
  "DLL lines named otherwise" x86_64 "$renamed" "$crt" 1 "no import line of it was read"
  "an api-set program with an empty dump" x86_64 "" "$ucrt" 1
    "names the C runtime DLL api-ms-win-crt-time-l1-1-0.dll"
  "objdump fails" i686 fails "$crt" 1 "sed failed"
)
for ((i = 0; i < ${#cases[@]}; i += 6)); do
  name=${cases[i]} arch=${cases[i + 1]} text=${cases[i + 2]} program=${cases[i + 3]}
  status=${cases[i + 4]} expected=${cases[i + 5]}
  rm -f "$dir/objdump-fails" "$dir/stamp"
  if [ "$text" = fails ]; then : > "$dir/objdump-fails"; else printf '%s\n' "$text" > "$dir/dump"; fi
  printf "$program" > "$dir/program.exe"
  output=$("$cmake" -DOBJDUMP="$dir/objdump" -DARCH="$arch" -DPROGRAM="$dir/program.exe" -DSTAMP="$dir/stamp" \
    -P "$check" 2>&1)
  got=$?
  [ "$got" = 0 ] || got=1
  stamped=0
  [ -f "$dir/stamp" ] && stamped=1
  # cmake folds its messages' lines: the text is looked for with spaces for
  # line ends.
  flat=$(tr -s '\n ' '  ' <<< "$output")
  if [ "$got" != "$status" ] || [ "$stamped" = "$status" ] || [[ $flat != *"$expected"* ]]; then
    echo "FAILED: $name: status $got (expected $status), stamp $stamped, output:"; printf '%s\n' "$output"
    failed=1
  fi
done
exit "$failed"
