# `cmake --install` puts the public headers, the shared libraries, tosa-opt and a CMake package
# (find_package(OZRELTosaDialect)) under the prefix. Everything installed is relocatable: the
# package finds its files relative to itself, the libraries find each other through $ORIGIN and
# tosa-opt carries the library code it runs, so nothing points back into the build or source tree.
include(CMakePackageConfigHelpers)

set(OZREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/OZRELTosaDialect)
set(OZREL_INSTALL_TARGETS brenvo ozrel)
if(TARGET OZRELTosaDialect)
  list(APPEND OZREL_INSTALL_TARGETS OZRELTosaDialect)
endif()
foreach(lib ${OZREL_INSTALL_TARGETS})
  set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION}
                                          SOVERSION ${PROJECT_VERSION_MAJOR}
                                          INSTALL_RPATH "$ORIGIN")
endforeach()
if(TARGET tosa-opt)
  list(APPEND OZREL_INSTALL_TARGETS tosa-opt)
endif()

install(TARGETS ${OZREL_INSTALL_TARGETS} EXPORT OZRELTosaDialectTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/brenvo/include/brenvo
                  ${CMAKE_SOURCE_DIR}/platform/ozrel/include/ozrel
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET OZRELTosaDialect)
  # The generated operation headers sit beside the hand-written ones.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/tosa ${TOSA_GEN_DIR}/tosa
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

install(EXPORT OZRELTosaDialectTargets NAMESPACE OZRELTosaDialect::
        DESTINATION ${OZREL_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OZRELTosaDialectConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/OZRELTosaDialectConfig.cmake
                              INSTALL_DESTINATION ${OZREL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OZRELTosaDialectConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OZRELTosaDialectConfig.cmake
              ${CMAKE_BINARY_DIR}/OZRELTosaDialectConfigVersion.cmake
        DESTINATION ${OZREL_INSTALL_CMAKEDIR})

# The installed package, used as a user would: install into a fresh prefix, check that each
# installed header compiles alone, build tests/install against the prefix and run it.
if(OZREL_BUILD_TESTS AND TARGET OZRELTosaDialect AND TARGET tosa-opt)
  add_test(NAME install.consumer
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/run.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_BINARY_DIR}/install-test ${CMAKE_CXX_COMPILER})
  set_tests_properties(install.consumer PROPERTIES TIMEOUT 600)
endif()
