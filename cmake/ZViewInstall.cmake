# Install rules: headers under include/zview (the graphics system's and the stream toolkit's beside them,
# in their own folders), the three shared libraries, the tools, a CMake package and a pkg-config file.
# Everything installed finds what it needs relative to its own place, so the prefix can move.
include(CMakePackageConfigHelpers)

# The version header and the project agree, so a host's version test means what it says.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/ZVersion.h _zv_version_line REGEX "define ZVIEW_VERSION_STRING")
if(NOT _zv_version_line MATCHES "\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "include/ZVersion.h does not say version ${PROJECT_VERSION}: ${_zv_version_line}")
endif()

set(_zv_libraries zelvar)
foreach(_lib zelvar_stream zview)
  if(TARGET ${_lib})
    list(APPEND _zv_libraries ${_lib})
  endif()
endforeach()
set(_zv_tools)
foreach(_tool zsfdump zview_example)
  if(TARGET ${_tool})
    list(APPEND _zv_tools ${_tool})
  endif()
endforeach()

# Run paths are not transitive: each library names its own folder, each tool the library folder.
set_target_properties(${_zv_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
file(RELATIVE_PATH _zv_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
if(_zv_tools)
  set_target_properties(${_zv_tools} PROPERTIES INSTALL_RPATH "$ORIGIN/${_zv_bin_to_lib}")
endif()

install(TARGETS ${_zv_libraries} EXPORT zviewTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(_zv_tools)
  install(TARGETS ${_zv_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY platform/graphics/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY platform/stream/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zview FILES_MATCHING PATTERN "*.h")

set(_zv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zview)
install(EXPORT zviewTargets NAMESPACE zview:: DESTINATION ${_zv_cmake_dir})
configure_package_config_file(cmake/zviewConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zviewConfig.cmake
  INSTALL_DESTINATION ${_zv_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zviewConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zviewConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zviewConfigVersion.cmake
  DESTINATION ${_zv_cmake_dir})

# pkg-config: the prefix is found from the .pc file's own folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _zv_pc_up /zv_prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /zv_prefix)
  set(ZV_PC_PREFIX "\${pcfiledir}/${_zv_pc_up}")
endif()
configure_file(cmake/zview.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zview.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zview.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The API reference, once built (the docs target or ZV_BUILD_DOCS): under share/doc/zview.
if(TARGET docs)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zview OPTIONAL)
endif()
