# Script mode: cmake -DSOURCE_DIR= -DOUTPUT= -DVERSION= -P write_build_info.cmake
find_package(Git QUIET)
set(commit "0000000")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${out}" 0 7 commit)
  endif()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(built "$ENV{SOURCE_DATE_EPOCH}")
else()
  string(TIMESTAMP built "%s" UTC)
endif()
set(text "#pragma once\n#define VANTELO_VERSION \"${VERSION}\"\n#define VANTELO_COMMIT \"${commit}+\"\n#define VANTELO_BUILT \"${built}\"\n")
# Stamp once per revision: rewriting the time on every build would relink
# everything on every build. A new commit (or SOURCE_DATE_EPOCH) restamps.
set(key "${VERSION} ${commit}+ $ENV{SOURCE_DATE_EPOCH}")
if(EXISTS ${OUTPUT}.key)
  file(READ ${OUTPUT}.key old_key)
endif()
if(NOT EXISTS ${OUTPUT} OR NOT "${old_key}" STREQUAL "${key}")
  file(WRITE ${OUTPUT} "${text}")
  file(WRITE ${OUTPUT}.key "${key}")
endif()
