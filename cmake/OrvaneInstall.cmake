# What `cmake --install` adds beside the library and the header: a pkg-config
# file (pkg-config liborvane) and a CMake package (find_package(orvane),
# target orvane::orvane).
include(CMakePackageConfigHelpers)

set(ORVANE_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/orvane")

install(
  EXPORT orvaneTargets
  NAMESPACE orvane::
  DESTINATION "${ORVANE_CMAKE_INSTALL_DIR}"
  COMPONENT development)
configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/packaging/orvaneConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/orvaneConfig.cmake" INSTALL_DESTINATION "${ORVANE_CMAKE_INSTALL_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/orvaneConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/orvaneConfig.cmake"
              "${PROJECT_BINARY_DIR}/orvaneConfigVersion.cmake"
        DESTINATION "${ORVANE_CMAKE_INSTALL_DIR}"
        COMPONENT development)

# The .pc file names the prefix given at install time (cmake --install
# --prefix, or the package's), and every other path relative to ${prefix},
# so pkg-config --define-prefix can move it.
function(orvane_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
orvane_pc_path(ORVANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
orvane_pc_path(ORVANE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(ORVANE_PC_PREFIX "@ORVANE_PC_PREFIX@")
configure_file("${PROJECT_SOURCE_DIR}/packaging/liborvane.pc.in"
               "${PROJECT_BINARY_DIR}/liborvane.pc.in" @ONLY)
install(
  CODE "set(ORVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${PROJECT_BINARY_DIR}/liborvane.pc.in\" \"${PROJECT_BINARY_DIR}/liborvane.pc\" @ONLY)"
  COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/liborvane.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
        COMPONENT development)

# The manual page, for users of the development files (man orvane_calculate).
install(FILES "${PROJECT_SOURCE_DIR}/docs/man/orvane_calculate.3"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man3"
        COMPONENT development)

# The guide with its pictures, for users of the development files: the
# manual page and the header send the reader to it. Its links to pictures
# are relative, so the pictures keep their place beside it.
install(FILES "${PROJECT_SOURCE_DIR}/docs/orientations.md"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        COMPONENT development)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/pictures"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        COMPONENT development)
# The stacks' pages, which the guide's start-here table links.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/stacks"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        COMPONENT development)

# The pages' programs, which the pages name by their place in the source
# tree, examples/stacks/: beside the pages, at the same place under the
# documentation folder. The Node.js program's npm packages and a Rust
# build's output are not the program.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/stacks/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples/stacks"
        COMPONENT development PATTERN node_modules EXCLUDE PATTERN target EXCLUDE)

# The guide's recipes as files, which the stacks' programs include: a
# reader of a page copies none from the guide.
install(DIRECTORY "${ORVANE_RECIPE_DIR}/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/recipes"
        COMPONENT development)

# The kit beside the guide, whose section "Checking your own stack" says
# what to do with it; a build without the viewer's libraries has none.
if(TARGET orvane-kit)
  install(FILES ${ORVANE_KIT_FILES} DESTINATION "${CMAKE_INSTALL_DOCDIR}/kit"
          COMPONENT development)
endif()
