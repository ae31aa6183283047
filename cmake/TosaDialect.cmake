# The tosa dialect library, libOZRELTosaDialect: the hand-written sources of
# every subsystem plus the operation classes that tools/opgen generates from
# the tables in ops/. Generated files live in the build tree only.

# The source root is this file's parent, so the fuzz project (rooted at fuzz/) includes it too.
get_filename_component(TOSA_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(TOSA_GEN_DIR ${CMAKE_BINARY_DIR}/generated/tosa-ops)
set(TOSA_OPGEN ${TOSA_ROOT}/tools/opgen/opgen.py)
file(GLOB TOSA_OPGEN_SOURCES CONFIGURE_DEPENDS ${TOSA_ROOT}/tools/opgen/*.py)
set(TOSA_CONSTRAINTS ${TOSA_ROOT}/ops/Constraints.ops)
file(GLOB TOSA_OP_TABLES CONFIGURE_DEPENDS ${TOSA_ROOT}/ops/*/*.ops)
list(SORT TOSA_OP_TABLES)

set(TOSA_GEN_OUTPUTS
  ${TOSA_GEN_DIR}/tosa/TosaOps.h
  ${TOSA_GEN_DIR}/tosa/TosaOpsList.inc
  ${TOSA_GEN_DIR}/tosa/TosaOpsRegistration.h
  ${TOSA_GEN_DIR}/tosa/TosaAvailability.inc
  ${TOSA_GEN_DIR}/tosa/ConstraintCheckers.h
  ${TOSA_GEN_DIR}/ConstraintCheckers.cpp)
foreach(table ${TOSA_OP_TABLES})
  get_filename_component(family ${table} NAME_WE)
  list(APPEND TOSA_GEN_OUTPUTS ${TOSA_GEN_DIR}/tosa/${family}.h ${TOSA_GEN_DIR}/${family}.cpp)
endforeach()

# Re-runs only when a table or the generator changes. The generator rewrites
# only the files whose text changed, and the files are byproducts of a stamp,
# so Ninja rebuilds only what depends on a file that really changed.
add_custom_command(
  OUTPUT ${TOSA_GEN_DIR}/opgen.stamp
  BYPRODUCTS ${TOSA_GEN_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${TOSA_OPGEN} --constraints ${TOSA_CONSTRAINTS}
          --root ${TOSA_ROOT} --out ${TOSA_GEN_DIR} ${TOSA_OP_TABLES}
  COMMAND ${CMAKE_COMMAND} -E touch ${TOSA_GEN_DIR}/opgen.stamp
  DEPENDS ${TOSA_OPGEN_SOURCES} ${TOSA_CONSTRAINTS} ${TOSA_OP_TABLES}
  COMMENT "Generating the tosa operation classes"
  VERBATIM)
add_custom_target(tosa-opgen DEPENDS ${TOSA_GEN_DIR}/opgen.stamp)

file(GLOB TOSA_SOURCES CONFIGURE_DEPENDS
  ${TOSA_ROOT}/core/*.cpp
  ${TOSA_ROOT}/target/*.cpp
  ${TOSA_ROOT}/support/*.cpp
  ${TOSA_ROOT}/utils/*.cpp
  ${TOSA_ROOT}/ops/*/*.cpp)
list(FILTER TOSA_GEN_OUTPUTS INCLUDE REGEX "\\.cpp$")

add_library(OZRELTosaDialect SHARED ${TOSA_SOURCES} ${TOSA_GEN_OUTPUTS})
include(${CMAKE_CURRENT_LIST_DIR}/SharedLibrary.cmake)
ozrel_shared_library(OZRELTosaDialect)
add_dependencies(OZRELTosaDialect tosa-opgen)
# The source root is on the path too: the library's private headers
# (support/*.h) are reached as "support/X.h", by its sources and its tests.
target_include_directories(OZRELTosaDialect
  PUBLIC $<BUILD_INTERFACE:${TOSA_ROOT}/include> $<BUILD_INTERFACE:${TOSA_GEN_DIR}>
         $<BUILD_INTERFACE:${TOSA_ROOT}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(OZRELTosaDialect PUBLIC ozrel)

# The generator's own test: bad tables and the messages they must give.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_test(NAME opgen.bad-tables
           COMMAND ${Python3_EXECUTABLE} ${TOSA_ROOT}/tools/opgen/test_opgen.py
           WORKING_DIRECTORY ${TOSA_ROOT})
endif()
