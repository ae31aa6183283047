# Shared helpers for the project's targets.

# ozrel_unit_test(<area>): one GoogleTest binary from tests/unit/<area>/*.cpp.
function(ozrel_unit_test area)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target unit_${area})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME unit.${area} COMMAND ${target})
endfunction()
