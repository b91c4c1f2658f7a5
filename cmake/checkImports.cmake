# Fails when a Windows program imports a C runtime function whose time or
# file size is narrower than the code takes it to be:
#   cmake -DOBJDUMP=... -DARCH=i686|x86_64 -DPROGRAM=file.exe -DSTAMP=file -P checkImports.cmake
# On 32-bit Windows the runtime's unsuffixed time functions (time, utime,
# stat, ...) take 32-bit times, while the build's time_t is 64-bit
# (cmake/mingw-i686.cmake): a call the compiler does not inline reaches them
# with the wrong layout and loses the upper half. On both architectures the
# unsuffixed stat family gives 32-bit file sizes. Only the explicit 64-bit
# forms (_stat64, _utime64, _time64, ...) are allowed. Writes STAMP when the
# program passes.
#
# The toolchain's own uses stay allowed: its runtime lists folders (opendir,
# std::filesystem) through the _findfirst and _wfindfirst families (names
# only, with its own records), and its std::filesystem sets file times
# through _wutime with its own 32-bit record (this code sets no file time
# that way).
set(narrow_both
  "_?w?stat" "_?fstat" "_w?stat(32|i64|32i64|64i32)" "_fstat(32|i64|32i64|64i32)"
  "_?utime" "_?futime" "_w?utime32" "_futime32"
  "_ftime(32)?")
# 32-bit Windows: the time functions without the 64 suffix.
set(narrow_i686
  "time" "_time32" "localtime" "_localtime32" "gmtime" "_gmtime32" "mktime" "_mktime32"
  "ctime" "_ctime32" "_wctime" "_wctime32" "difftime" "_difftime32" "_mkgmtime" "_mkgmtime32")
set(narrow ${narrow_both})
if(ARCH STREQUAL "i686")
  list(APPEND narrow ${narrow_i686})
endif()
list(JOIN narrow "|" alternatives)

# The import table lists each DLL ("DLL Name: x.dll") and then one line per
# function: address, hint and name. Only its part of the dump is read, cut out
# by sed on its way: the whole (with the function and relocation tables) runs
# to megabytes, which took this script half a second per program to hold.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
  COMMAND sed -n "/^The Import Tables/,/^The Function Table\\|^PE File/p"
  OUTPUT_VARIABLE imports RESULTS_VARIABLE results)
foreach(rc IN LISTS results)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} | sed failed (${results})")
  endif()
endforeach()
foreach(next "\nThere is " "\nThe " "\nPE File")
  string(FIND "${imports}" "${next}" end)
  if(end GREATER 0)
    string(SUBSTRING "${imports}" 0 ${end} imports)
  endif()
endforeach()
string(REPLACE "\n" ";" lines "${imports}")
set(crt_dll "^(msvcrt|msvcr[0-9]+|ucrtbase|api-ms-win-crt-.*)\\.dll$")
set(dll "")
set(found "")
set(crt_lines 0)
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
  elseif(dll MATCHES "${crt_dll}" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  ([A-Za-z0-9_]+)$")
    math(EXPR crt_lines "${crt_lines} + 1")
    if(CMAKE_MATCH_1 MATCHES "^(${alternatives})$")
      list(APPEND found "${CMAKE_MATCH_1} (${dll})")
    endif()
  endif()
endforeach()
# A dump this script cannot read (no import table, or a layout other than the
# one above) yields no line and would pass every program. So a program that
# names a C runtime DLL in its file (as its import table does, whatever the
# dump's layout) must have had import lines of it read. The program's strings
# are read only then: for a program that imports nothing from the C runtime
# (the launcher), or when the dump is not understood.
if(crt_lines EQUAL 0)
  file(STRINGS ${PROGRAM} names LENGTH_MINIMUM 9 REGEX "\\.[Dd][Ll][Ll]$")
  foreach(name IN LISTS names)
    string(TOLOWER "${name}" name)
    if(name MATCHES "${crt_dll}")
      message(FATAL_ERROR "${PROGRAM} names the C runtime DLL ${name}, but no import line of it was read "
        "from `${OBJDUMP} -p`: the dump has no import table, or not the layout this check reads "
        "(\"DLL Name: <dll>\", then one \"<tab><address><tab> <hint>  <name>\" line per function).")
    endif()
  endforeach()
endif()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found ", " names)
  message(FATAL_ERROR "${PROGRAM} imports C runtime functions with narrow times or sizes: ${names}. "
    "Call their 64-bit forms (_stat64, _utime64, _time64, ...) or the file layer's functions.")
endif()
file(TOUCH ${STAMP})
