# Installing and packaging: `cmake --install build` lays out PREFIX/bin
# (velmora, halyard), PREFIX/lib (the runtime and the component library, as
# `velmora register` expects them beside bin/), the Python package in the
# interpreter's own site directory, the runtime's headers and a CMake package
# config; `cpack -G DEB` in the build directory makes the Debian package.
# Every program and library finds the others relative to itself ($ORIGIN), so
# an unpacked package runs where it lies.
include(CMakePackageConfigHelpers)

set(VELMORA_CMAKE_DIR lib/cmake/Velmora)

install(TARGETS velmora halyard EXPORT VelmoraTargets RUNTIME DESTINATION bin)
install(TARGETS velcom velsys EXPORT VelmoraTargets LIBRARY DESTINATION lib)
# The component library is loaded by path, never linked against.
install(TARGETS velmora_library LIBRARY DESTINATION lib)

# The runtime's headers, for programs that call the component from C++.
install(DIRECTORY platform/com platform/sys DESTINATION include/velmora/platform
        FILES_MATCHING PATTERN "*.h")
target_include_directories(velcom INTERFACE $<INSTALL_INTERFACE:include/velmora>)
target_include_directories(velsys INTERFACE $<INSTALL_INTERFACE:include/velmora>)

install(EXPORT VelmoraTargets NAMESPACE Velmora:: DESTINATION ${VELMORA_CMAKE_DIR})
configure_package_config_file(cmake/VelmoraConfig.cmake.in ${CMAKE_BINARY_DIR}/VelmoraConfig.cmake
                              INSTALL_DESTINATION ${VELMORA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VelmoraConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VelmoraConfig.cmake ${CMAKE_BINARY_DIR}/VelmoraConfigVersion.cmake
        DESTINATION ${VELMORA_CMAKE_DIR})

if(TARGET velcom_python)
  # Which site directory depends on the prefix the install is made for (the
  # package's /usr, or /usr/local), so it is chosen when installing. The
  # module goes as built: its run path reaches PREFIX/lib from there.
  list(TRANSFORM VELMORA_PYTHON_SOURCES PREPEND "\"${VELMORA_PYTHON_PACKAGE_DIR}/" OUTPUT_VARIABLE velcom_python_files)
  list(TRANSFORM velcom_python_files APPEND "\"")
  list(JOIN velcom_python_files " " velcom_python_files)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"/usr/?$\")
      set(velcom_site \"${VELMORA_PYTHON_SYSTEM_DIR}\")
    else()
      set(velcom_site \"${VELMORA_PYTHON_LOCAL_DIR}\")
    endif()
    file(INSTALL
      \"$<TARGET_FILE:velcom_python>\"
      ${velcom_python_files}
      DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${velcom_site}/velcom\")
  ")
endif()

# The Debian package: dependencies from the libraries the files link
# (dpkg-shlibdeps, which finds ours in the build tree), the interpreter the
# module is built for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Payroll and accounting data for workbooks, text and XML exports")
set(CPACK_PACKAGE_DESCRIPTION
    "The velmora automation host, the halyard bridge server, the component runtime and library, and the velcom Python client.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
if(TARGET velcom_python)
  math(EXPR velmora_python_next "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${velmora_python_next})")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-openpyxl")
endif()
include(CPack)
