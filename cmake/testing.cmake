# Shared helpers for registering tests with ctest.
#
# Every C++ test case becomes its own ctest test (gtest_discover_tests), and
# every JavaScript test file its own ctest test, each with a timeout, so that
# one `ctest` run covers every layer and a hang fails one test, not the run.
include(GoogleTest)
find_package(GTest REQUIRED)

set(VANTELO_TEST_TIMEOUT 120 CACHE STRING "Default per-test timeout in seconds")

# vantelo_add_gtest(NAME sources... LIBS libs...)
function(vantelo_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${VANTELO_TEST_TIMEOUT})
endfunction()
