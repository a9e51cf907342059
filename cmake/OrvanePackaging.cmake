# Debian packages, as the library policy names them: the runtime package
# after the soname (libliborvane0) and libliborvane-dev beside it.
#   cpack -G DEB    (in a release build tree configured with an install
#                    prefix of /usr, as scripts/package.sh does)
set(ORVANE_DEB_RUNTIME libliborvane${ORVANE_ABI_VERSION_MAJOR})
set(ORVANE_DEB_DEV libliborvane-dev)
set(ORVANE_DEB_REVISION 1)
set(ORVANE_DEB_VERSION "${PROJECT_VERSION}-${ORVANE_DEB_REVISION}")

set(CPACK_PACKAGE_NAME liborvane)
set(CPACK_PACKAGE_VENDOR "The orvane developers")
set(CPACK_PACKAGE_CONTACT "The orvane developers <orvane@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVANE_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ORVANE_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(ORVANE_DEB_ABOUT
    "liborvane composes a rotation in quarter turns, a left-right mirror and an
aspect-ratio fit into one 3x3 homogeneous matrix, for programs that show or
process video pictures, and returns it as text.
")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${ORVANE_DEB_ABOUT}
This package holds the shared library.")
# The shlibs file and the ldconfig trigger, written here rather than
# generated, so that no maintainer script runs ldconfig itself.
set(control "${PROJECT_BINARY_DIR}/packaging/control")
file(WRITE "${control}/shlibs"
     "libliborvane ${ORVANE_ABI_VERSION_MAJOR} ${ORVANE_DEB_RUNTIME} (>= ${PROJECT_VERSION})\n")
file(WRITE "${control}/triggers" "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${control}/shlibs;${control}/triggers")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ORVANE_DEB_DEV})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${ORVANE_DEB_RUNTIME} (= ${ORVANE_DEB_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "${ORVANE_DEB_ABOUT}
This package holds the header, the pkg-config file and the CMake package.")

if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps cannot see the target's C library in a cross build; the
  # object needs nothing newer than the first glibc of arm64 (GLIBC_2.17),
  # which a test checks against the object's symbol versions.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  set(ORVANE_DEB_LIBC_MINIMUM 2.17)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= ${ORVANE_DEB_LIBC_MINIMUM})")
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
endif()

# Each package carries the copyright and the changelog where Debian looks.
set(changelog "${PROJECT_BINARY_DIR}/packaging/changelog.Debian")
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${changelog}" @ONLY)
find_program(ORVANE_GZIP gzip)
if(ORVANE_GZIP)
  execute_process(COMMAND "${ORVANE_GZIP}" -9nf "${changelog}" COMMAND_ERROR_IS_FATAL ANY)
endif()
foreach(component runtime development)
  if(component STREQUAL "runtime")
    set(package ${ORVANE_DEB_RUNTIME})
  else()
    set(package ${ORVANE_DEB_DEV})
  endif()
  install(
    FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${changelog}.gz"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
