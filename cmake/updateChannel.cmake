# The update channel built into a release: the public keys whose signatures the
# updater trusts and the update server's address, written as a header.
#
# pickwell_update_channel_header(KEYS HOST OUT) writes OUT. KEYS is a list of
# 64-hex-digit Ed25519 public keys or files of their 32 raw bytes (absolute
# paths; pickwell-sign keygen prints the first form and writes the second);
# HOST is "host" or "host:port" (port 1-65535) or empty. A key or host of any other form stops
# the configuration with an error. The header also gives the keys as text
# (PICKWELL_RELEASE_KEYS_TEXT: lower-case hex, one blank between keys), which
# the program carries as a line that pickwell-sign reads back.
#
# In script mode (cmake -DKEYS=... -DHOST=... -DOUT=... -P updateChannel.cmake)
# the same header is written.
function(pickwell_update_channel_header keys host out)
  set(key_rows "")
  set(key_texts "")
  foreach(key IN LISTS keys)
    if(key MATCHES "^[0-9a-fA-F]+$")
      set(hex "${key}")
    elseif(EXISTS "${key}" AND NOT IS_DIRECTORY "${key}")
      file(READ "${key}" hex HEX)
    else()
      message(FATAL_ERROR "PICKWELL_RELEASE_KEYS: ${key} is neither 64 hex digits nor a key file")
    endif()
    string(LENGTH "${hex}" hex_len)
    if(NOT hex_len EQUAL 64)
      message(FATAL_ERROR "PICKWELL_RELEASE_KEYS: ${key} is not a 32-byte Ed25519 public key")
    endif()
    # A key of NUL bytes (a key file zeroed by a crash) would trust signatures
    # anyone can make; the updater refuses it, so the build does too.
    if(hex MATCHES "^0+$")
      message(FATAL_ERROR "PICKWELL_RELEASE_KEYS: ${key} is a key of NUL bytes, which no key pair has")
    endif()
    string(TOLOWER "${hex}" hex)
    list(APPEND key_texts "${hex}")
    string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," row "${hex}")
    string(APPEND key_rows "    {{${row}}}, \\\n")
  endforeach()
  set(port_ok TRUE)
  if(host MATCHES ":([0-9]+)$")
    string(LENGTH "${CMAKE_MATCH_1}" port_len)
    if(port_len GREATER 5 OR CMAKE_MATCH_1 LESS 1 OR CMAKE_MATCH_1 GREATER 65535)
      set(port_ok FALSE)
    endif()
  endif()
  if(NOT host MATCHES "^([A-Za-z0-9.-]+(:[0-9]+)?)?$" OR NOT port_ok)
    message(FATAL_ERROR "PICKWELL_UPDATE_HOST: \"${host}\" is not host or host:port (port 1-65535)")
  endif()
  list(JOIN key_texts " " keys_text)
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Made by the build from PICKWELL_RELEASE_KEYS and PICKWELL_UPDATE_HOST.
#pragma once
#define PICKWELL_RELEASE_KEY_ROWS \\
${key_rows}
#define PICKWELL_RELEASE_KEYS_TEXT \"${keys_text}\"
#define PICKWELL_UPDATE_HOST \"${host}\"
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pickwell_update_channel_header("${KEYS}" "${HOST}" "${OUT}")
endif()
