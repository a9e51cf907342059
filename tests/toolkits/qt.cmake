# Qt 6 (scripts/deps.sh toolkits): its image loaders, the guide's QPainter
# recipe on Qt's raster paint engine, an OpenGL route through Qt on Mesa's
# llvmpipe, and Qt Multimedia's frames, all with QT_QPA_PLATFORM=offscreen.
# Built where Qt is found; where it is not, one test fails and says so, so
# that the suite never passes without them.
find_package(Qt6 6.4 QUIET COMPONENTS Gui OpenGL Qml Quick Multimedia)
if(NOT Qt6_FOUND)
  add_test(NAME toolkits.qt_found
           COMMAND sh -c "echo 'Qt 6 not found: install it with scripts/deps.sh toolkits'; exit 1")
  return()
endif()

# The recipe compiled alone, as C++17 (what Qt 6 needs), as the C recipes are.
add_test(NAME docs.recipe_alone.qt_points.hpp
         COMMAND "${CMAKE_CXX_COMPILER}" -std=c++17 -pedantic-errors -Wall -Wextra -Werror
                 -Wno-unused-function -fPIC -fsyntax-only
                 "-I$<JOIN:$<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>,;-I>" -x c++
                 "${ORVANE_RECIPE_DIR}/qt_points.hpp"
         COMMAND_EXPAND_LISTS)

add_executable(orvane-qt-show qt_show.cpp qt_c_recipes.c)
add_dependencies(orvane-qt-show orvane-recipes)
target_include_directories(orvane-qt-show PRIVATE "${ORVANE_RECIPE_DIR}")
target_link_libraries(orvane-qt-show PRIVATE orvane Qt6::Gui Qt6::OpenGL Qt6::Qml Qt6::Quick
                                             Qt6::Multimedia)
set_target_properties(orvane-qt-show PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
                                                CXX_EXTENSIONS OFF C_STANDARD 11)
orvane_strict_warnings(orvane-qt-show)
# The GL recipe is a header of static functions, of which the C file uses
# only the strings.
set_source_files_properties(qt_c_recipes.c PROPERTIES COMPILE_OPTIONS -Wno-unused-function)

# The tests: the photos and videos made as the viewer's tests make them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(orvane_qt_test_deps REQUIRED IMPORTED_TARGET libexif libjpeg libpng libavformat
                  libavcodec libavutil)
find_program(ORVANE_XVFB Xvfb REQUIRED)
set(view_tests "${PROJECT_SOURCE_DIR}/tests/view")
orvane_test_program(orvane_qt_tests ENVIRONMENT "LC_ALL=C"
                    SOURCES qt_test.cpp "${view_tests}/photo.cpp" "${view_tests}/video.cpp")
target_link_libraries(orvane_qt_tests PRIVATE PkgConfig::orvane_qt_test_deps)
target_include_directories(orvane_qt_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${view_tests}")
target_compile_definitions(
  orvane_qt_tests
  PRIVATE ORVANE_QT_SHOW="$<TARGET_FILE:orvane-qt-show>"
          ORVANE_VIEW="$<TARGET_FILE:orvane-view>"
          ORVANE_VIEW_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/scratch"
          ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
          ORVANE_FFMPEG="${ORVANE_FFMPEG}"
          ORVANE_LIBAV_RECIPE="$<TARGET_FILE:orvane-libav-recipe>"
          ORVANE_XVFB="${ORVANE_XVFB}")
add_dependencies(orvane_qt_tests orvane-qt-show orvane-libav-recipe)

# The libav recipe in C++, as a Qt player includes it (the guide's "A Qt
# player"): inside extern "C" it links and gives the identity for a frame
# with no matrix; the control, included bare, must fail to link on FFmpeg's
# functions, which the guide's sentence is there to prevent.
set(libav_in_cpp_build
    "${CMAKE_CXX_COMPILER}" -std=c++17 -Wall -Wextra -Werror -Wno-unused-function
    "-I${ORVANE_RECIPE_DIR}" "-I${PROJECT_SOURCE_DIR}/include"
    "$<TARGET_FILE:orvane>"
    ${orvane_qt_test_deps_LINK_LIBRARIES})
foreach(mode recipe control)
  set(name docs.recipe_in_cpp.libav_orientation.h)
  if(mode STREQUAL "control")
    set(name ${name}.control)
  endif()
  add_test(NAME ${name}
           COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/libav_in_cpp.sh" ${mode}
                   "${CMAKE_CURRENT_BINARY_DIR}" "$<TARGET_FILE_DIR:orvane>" ${libav_in_cpp_build}
           COMMAND_EXPAND_LISTS)
endforeach()
