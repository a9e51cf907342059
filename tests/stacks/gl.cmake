# GL (OpenGL ES 2 through EGL): the program (libjpeg's stored pixels, the
# tag read with libexif, M as the shader's lookup transform, drawn into a
# surfaceless pbuffer and read back), its variant with the points column's
# call, and its variant that writes the read-back rows as they come, bottom
# row first. Included by tests/stacks/CMakeLists.txt.
pkg_check_modules(orvane_gl_stack REQUIRED IMPORTED_TARGET egl glesv2 libjpeg libexif libpng)
set(gl_source "${examples}/gl/gl_show.c")
set(gl_points "${CMAKE_CURRENT_BINARY_DIR}/gl_show_points_column.c")
set(gl_unflipped "${CMAKE_CURRENT_BINARY_DIR}/gl_show_rows_unflipped.c")
orvane_planted("${gl_source}" "${gl_points}" "orientation_call(exif_orientation(argv[1]), true, 0)"
               "orientation_call(exif_orientation(argv[1]), false, 0)")
orvane_planted("${gl_source}" "${gl_unflipped}" "-(png_int_32)width * 4" "(png_int_32)width * 4")
foreach(program stack-gl stack-gl-points-column stack-gl-rows-unflipped)
  if(program STREQUAL "stack-gl")
    add_executable(orvane-${program} "${gl_source}")
  elseif(program STREQUAL "stack-gl-points-column")
    add_executable(orvane-${program} "${gl_points}")
  else()
    add_executable(orvane-${program} "${gl_unflipped}")
  endif()
  add_dependencies(orvane-${program} orvane-recipes)
  target_include_directories(orvane-${program} PRIVATE "${ORVANE_RECIPE_DIR}")
  target_link_libraries(orvane-${program} PRIVATE orvane PkgConfig::orvane_gl_stack)
  set_target_properties(orvane-${program} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON
                                                     C_EXTENSIONS OFF)
  orvane_strict_warnings(orvane-${program})
endforeach()
orvane_stack_output(gl gl_output)
add_test(NAME stacks.gl
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/gl_test.sh" "$<TARGET_FILE:orvane-stack-gl>"
                 "$<TARGET_FILE:orvane-stack-gl-points-column>"
                 "$<TARGET_FILE:orvane-stack-gl-rows-unflipped>" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${gl_output}"
                 "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(stacks.gl PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma"
                                          ENVIRONMENT "${user_locale};LOCPATH=${locale_dir}")
