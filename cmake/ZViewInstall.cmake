# Install rules: headers, the three shared libraries, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(_zv_targets zelvar zelvar_deps)
if(TARGET zelvar_stream)
  list(APPEND _zv_targets zelvar_stream)
endif()
if(TARGET zview)
  list(APPEND _zv_targets zview)
endif()

install(TARGETS ${_zv_targets} EXPORT zviewTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY platform/graphics/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY platform/stream/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zview)

install(EXPORT zviewTargets NAMESPACE zview:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zview)
configure_package_config_file(cmake/zviewConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zviewConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zview)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zviewConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zviewConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zviewConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zview)

configure_file(cmake/zview.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zview.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zview.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
