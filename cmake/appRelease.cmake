# What a release says about itself: the program's own version, which the
# update check compares with the server's version file, and the maker's web
# site, named where an update check fails and in the program update's question.
#
# pickwell_app_release_header(VERSION SITE OUT) writes OUT. VERSION is 1-32
# letters, digits, ".", "_" or "-" (the form of a published version); SITE is
# empty or printable ASCII text without quotes or backslashes. Anything else stops
# the configuration with an error.
#
# In script mode (cmake -DVERSION=... -DSITE=... -DOUT=... -P appRelease.cmake)
# the same header is written.
function(pickwell_app_release_header version site out)
  string(LENGTH "${version}" version_len)
  if(NOT version MATCHES "^[A-Za-z0-9._-]+$" OR version_len GREATER 32)
    message(FATAL_ERROR "PICKWELL_VERSION: \"${version}\" is not 1-32 letters, digits, '.', '_' or '-'")
  endif()
  if(site MATCHES "[^ -~]" OR site MATCHES "[\"\\\\]")
    message(FATAL_ERROR "PICKWELL_SITE: \"${site}\" holds a quote, a backslash or a character other than printable ASCII")
  endif()
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Made by the build from PICKWELL_VERSION and PICKWELL_SITE.
#pragma once
#define PICKWELL_RELEASE_VERSION \"${version}\"
#define PICKWELL_RELEASE_SITE \"${site}\"
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pickwell_app_release_header("${VERSION}" "${SITE}" "${OUT}")
endif()
