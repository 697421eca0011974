# Installation: libquorvexj.so with its version and soname, the public header,
# a CMake package (find_package(quorvex) -> quorvex::quorvexj, carrying the
# include directory and GMP) and quorvex.pc for pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(quorvexj PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME quorvexj)
# Inside the build tree the target points at the sources; once installed, at
# the installed header and at GMP as found by the package's config file.
set_target_properties(quorvexj PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>;$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>"
  INTERFACE_LINK_LIBRARIES
    "$<BUILD_INTERFACE:${QORV_DEP_LIBS}>;$<INSTALL_INTERFACE:quorvex::gmpxx;quorvex::gmp>")

set(QORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorvex)

install(TARGETS quorvexj EXPORT quorvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quorvex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT quorvexTargets NAMESPACE quorvex:: DESTINATION ${QORV_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/install/quorvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quorvexConfig.cmake INSTALL_DESTINATION ${QORV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorvexConfig.cmake
  ${PROJECT_BINARY_DIR}/quorvexConfigVersion.cmake DESTINATION ${QORV_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so the tree can move.
file(RELATIVE_PATH QORV_PC_TO_PREFIX "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
string(REGEX REPLACE "/$" "" QORV_PC_TO_PREFIX "${QORV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/install/quorvex.pc.in
  ${PROJECT_BINARY_DIR}/quorvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The install test: install into a scratch prefix, build the C example
# against it with CMake and with pkg-config, and run both programs. Not in
# the sanitizer build (the consumer would need the sanitizer runtime).
if(QORV_BUILD_TESTS AND NOT QORV_FUZZ AND NOT QORV_SANITIZE)
  add_test(NAME install.package
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSCRATCH=${PROJECT_BINARY_DIR}/install-test
      -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/cmake/install/consumer
      -DEXAMPLE=${PROJECT_SOURCE_DIR}/examples/quickstart.c
      -DC_COMPILER=${CMAKE_C_COMPILER}
      "-DC_FLAGS=${CMAKE_C_FLAGS}"
      -DGENERATOR=${CMAKE_GENERATOR}
      -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
      -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
      -P ${PROJECT_SOURCE_DIR}/cmake/install/InstallTest.cmake)
  set_tests_properties(install.package PROPERTIES TIMEOUT 300)
endif()
