# Lays out the program's own data under DEST exactly as an installed program
# has it under <prefix>/share/pickwell: the licence (which marks the folder),
# the application's pictures, the engine's data, the generated font and skin,
# and the example scripts. Run as a script:
#   cmake -DSOURCE=<source folder> -DGENERATED=<generated folder> -DDEST=<folder> -P stageProgramData.cmake
# The folder is made afresh, so a file removed from the sources leaves it too.
foreach(var SOURCE GENERATED DEST)
  if(NOT ${var})
    message(FATAL_ERROR "stageProgramData.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${DEST})
file(MAKE_DIRECTORY ${DEST}/data ${DEST}/games)
file(COPY ${SOURCE}/LICENSE.TXT DESTINATION ${DEST})
file(COPY ${SOURCE}/data/ DESTINATION ${DEST}/data)
file(COPY ${SOURCE}/libTarn/data/ DESTINATION ${DEST}/data)
file(COPY ${GENERATED}/data/ DESTINATION ${DEST}/data)
file(COPY ${SOURCE}/games/Examples DESTINATION ${DEST}/games)
