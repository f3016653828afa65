# Shared helpers for registering tests with ctest.
#
# Every C++ test case becomes its own ctest test (gtest_discover_tests), and
# every JavaScript test file its own ctest test, each with a timeout, so that
# one `ctest` run covers every layer and a hang fails one test, not the run.
include(GoogleTest)
find_package(GTest REQUIRED)

set(VANTELO_TEST_TIMEOUT 120 CACHE STRING "Default per-test timeout in seconds")

# vantelo_add_gtest(NAME SOURCES sources... LIBS libs... [PREFIX prefix] [LABELS labels...])
# PREFIX goes before every test's Suite.Case name, e.g. "cpp." for cpp.Suite.Case.
function(vantelo_add_gtest name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
  set(discovery DISCOVERY_TIMEOUT 60)
  if(ARG_PREFIX)
    list(APPEND discovery TEST_PREFIX ${ARG_PREFIX})
  endif()
  set(properties TIMEOUT ${VANTELO_TEST_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} ${discovery} PROPERTIES ${properties})
endfunction()

# JavaScript tests run under Vitest from the repository root; each file is its
# own ctest test so that failures and timeouts name the file.
find_program(NODE_EXECUTABLE node REQUIRED)
set(VANTELO_VITEST ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/node_modules/vitest/vitest.mjs run
    --config ${CMAKE_SOURCE_DIR}/vitest.config.js)

# vantelo_add_js_tests(PREFIX prefix FILES files... [ENVIRONMENT VAR=value...] [TIMEOUT s] [RESOURCE_LOCK name]
#                      [LABELS labels...] [FIXTURES_REQUIRED fixtures...])
function(vantelo_add_js_tests)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT;RESOURCE_LOCK" "FILES;ENVIRONMENT;LABELS;FIXTURES_REQUIRED" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${VANTELO_TEST_TIMEOUT})
  endif()
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(stem ${file} NAME_WE)
    set(test_name ${ARG_PREFIX}.${stem})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
    add_test(NAME ${test_name} COMMAND ${VANTELO_VITEST} ${rel} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${test_name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "VANTELO_BUILD_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${test_name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    if(ARG_LABELS)
      set_tests_properties(${test_name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_FIXTURES_REQUIRED)
      set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES_REQUIRED}")
    endif()
  endforeach()
endfunction()
