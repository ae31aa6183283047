# Shared helpers for the project's targets.

include(GoogleTest)

# ozrel_unit_test(<area>): one GoogleTest binary from tests/unit/<area>/*.cpp, each of its
# cases its own CTest test named unit.<area>.<Suite>.<Case>, so that they run in parallel.
function(ozrel_unit_test area)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target unit_${area})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${target} TEST_PREFIX "unit.${area}." DISCOVERY_TIMEOUT 60)
endfunction()
