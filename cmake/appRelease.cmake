# What a release says about itself: the program's own version, which the
# update check compares with the server's version file, the maker's web site,
# named where an update check fails and in the program update's question, and
# the serial the release is published under, below which no program update is
# installed, even by an installation that has never updated.
#
# pickwell_app_release_header(VERSION SITE SERIAL OUT) writes OUT. VERSION is
# 1-32 letters, digits, ".", "_" or "-" (the form of a published version); SITE
# is empty or printable ASCII text without quotes or backslashes; SERIAL is
# empty (0: a build that is no release) or a whole number of at most 18 digits
# (the largest serial the program reads). Anything else stops the
# configuration with an error.
#
# In script mode (cmake -DVERSION=... -DSITE=... -DSERIAL=... -DOUT=... -P
# appRelease.cmake) the same header is written.
function(pickwell_app_release_header version site serial out)
  string(LENGTH "${version}" version_len)
  if(NOT version MATCHES "^[A-Za-z0-9._-]+$" OR version_len GREATER 32)
    message(FATAL_ERROR "PICKWELL_VERSION: \"${version}\" is not 1-32 letters, digits, '.', '_' or '-'")
  endif()
  if(site MATCHES "[^ -~]" OR site MATCHES "[\"\\\\]")
    message(FATAL_ERROR "PICKWELL_SITE: \"${site}\" holds a quote, a backslash or a character other than printable ASCII")
  endif()
  if(serial STREQUAL "")
    set(serial 0)
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" serial "${serial}")
  string(LENGTH "${serial}" serial_len)
  if(NOT serial MATCHES "^[0-9]+$" OR serial_len GREATER 18)
    message(FATAL_ERROR "PICKWELL_RELEASE_SERIAL: \"${serial}\" is not a whole number of at most 18 digits")
  endif()
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Made by the build from PICKWELL_VERSION, PICKWELL_SITE and PICKWELL_RELEASE_SERIAL.
#pragma once
#define PICKWELL_RELEASE_VERSION \"${version}\"
#define PICKWELL_RELEASE_SITE \"${site}\"
#define PICKWELL_RELEASE_SERIAL_TEXT \"${serial}\"
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pickwell_app_release_header("${VERSION}" "${SITE}" "${SERIAL}" "${OUT}")
endif()
