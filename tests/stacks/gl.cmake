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
orvane_stack_program(orvane-stack-gl "${gl_source}" PkgConfig::orvane_gl_stack)
orvane_stack_program(orvane-stack-gl-points-column "${gl_points}" PkgConfig::orvane_gl_stack)
orvane_stack_program(orvane-stack-gl-rows-unflipped "${gl_unflipped}" PkgConfig::orvane_gl_stack)
orvane_stack_output(gl gl_output)
add_test(NAME stacks.gl
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/gl_test.sh" "$<TARGET_FILE:orvane-stack-gl>"
                 "$<TARGET_FILE:orvane-stack-gl-points-column>"
                 "$<TARGET_FILE:orvane-stack-gl-rows-unflipped>" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${gl_output}"
                 "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(stacks.gl PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma"
                                          ENVIRONMENT "${user_locale};LOCPATH=${locale_dir}")
