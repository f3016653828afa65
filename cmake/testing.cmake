# Shared helpers for registering tests with ctest.
#
# Every C++ test case becomes its own ctest test (gtest_discover_tests), and
# every JavaScript test file its own ctest test, each with a timeout, so that
# one `ctest` run covers every layer and a hang fails one test, not the run.
#
# Every test has exactly one label, so that `ctest -L` picks a layer:
#   unit     C++ unit tests of the app and the platform layer
#   pages    page logic under Vitest (tests/pages)
#   browser  pages in Chromium (tests/browser)
#   relay    the relay: its unit tests, the real binary, the page's relay client against it
#   e2e      the real app under Xvfb (tests/e2e)
#   style    formatting and lint (scripts/lint)
# For each label that has programs to build, the target tests-LABEL builds
# what those tests run and nothing else: the sanitizer builds of scripts/test
# build tests-unit and tests-relay only, never the app or the pages.
include(GoogleTest)
find_package(GTest REQUIRED)

set(VANTELO_TEST_TIMEOUT 120 CACHE STRING "Default per-test timeout in seconds")

# The sanitizer test presets (CMakePresets.json) send reports here, and a
# sanitizer that cannot open its log file ends the process it watches.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sanitizer-reports)
endif()

# vantelo_label_needs(LABEL targets...): the tests labelled LABEL run these.
function(vantelo_label_needs label)
  if(NOT TARGET tests-${label})
    add_custom_target(tests-${label})
  endif()
  add_dependencies(tests-${label} ${ARGN})
endfunction()

# vantelo_add_gtest(NAME LABEL label SOURCES sources... LIBS libs... [PREFIX prefix])
# PREFIX goes before every test's Suite.Case name, e.g. "cpp." for cpp.Suite.Case.
function(vantelo_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "vantelo_add_gtest(${name}): LABEL is missing")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
  set(discovery DISCOVERY_TIMEOUT 60)
  if(ARG_PREFIX)
    list(APPEND discovery TEST_PREFIX ${ARG_PREFIX})
  endif()
  gtest_discover_tests(${name} ${discovery} PROPERTIES TIMEOUT ${VANTELO_TEST_TIMEOUT} LABELS ${ARG_LABEL})
  vantelo_label_needs(${ARG_LABEL} ${name})
endfunction()

# JavaScript tests run under Vitest from the repository root; each file is its
# own ctest test so that failures and timeouts name the file.
find_program(NODE_EXECUTABLE node REQUIRED)
set(VANTELO_VITEST ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/node_modules/vitest/vitest.mjs run
    --config ${CMAKE_SOURCE_DIR}/vitest.config.js)

# vantelo_add_js_tests(PREFIX prefix LABEL label FILES files... [ENVIRONMENT VAR=value...] [TIMEOUT s]
#                      [RESOURCE_LOCK name] [NEEDS targets...] [FIXTURES_REQUIRED fixtures...])
# NEEDS: the programs the tests start, for the label's tests-LABEL target.
function(vantelo_add_js_tests)
  cmake_parse_arguments(ARG "" "PREFIX;LABEL;TIMEOUT;RESOURCE_LOCK" "FILES;ENVIRONMENT;NEEDS;FIXTURES_REQUIRED" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "vantelo_add_js_tests(${ARG_PREFIX}): LABEL is missing")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${VANTELO_TEST_TIMEOUT})
  endif()
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(stem ${file} NAME_WE)
    set(test_name ${ARG_PREFIX}.${stem})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
    add_test(NAME ${test_name} COMMAND ${VANTELO_VITEST} ${rel} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${test_name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_LABEL}
      ENVIRONMENT "VANTELO_BUILD_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${test_name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    if(ARG_FIXTURES_REQUIRED)
      set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES_REQUIRED}")
    endif()
  endforeach()
  if(ARG_NEEDS)
    vantelo_label_needs(${ARG_LABEL} ${ARG_NEEDS})
  endif()
endfunction()
