# cairo (C): the program (libjpeg's stored pixels, the tag read with
# libexif, cairo drawing M), its variant with the lookup column's call,
# and its variant whose frame keeps the stored size after a quarter turn.
pkg_check_modules(orvane_cairo_stack REQUIRED IMPORTED_TARGET cairo libexif libjpeg)
set(cairo_source "${examples}/cairo/cairo_show.c")
set(cairo_lookup_column "${CMAKE_CURRENT_BINARY_DIR}/cairo_show_lookup_column.c")
set(cairo_stored_frame "${CMAKE_CURRENT_BINARY_DIR}/cairo_show_stored_frame.c")
orvane_planted("${cairo_source}" "${cairo_lookup_column}" "exif_orientation(argv[1]), false, 0)"
               "exif_orientation(argv[1]), true, 0)")
orvane_planted("${cairo_source}" "${cairo_stored_frame}"
               "quarter = call.to_degrees == 90 || call.to_degrees == 270" "quarter = false")
orvane_stack_program(orvane-stack-cairo "${cairo_source}" PkgConfig::orvane_cairo_stack m)
orvane_stack_program(orvane-stack-cairo-lookup-column "${cairo_lookup_column}"
                     PkgConfig::orvane_cairo_stack m)
orvane_stack_program(orvane-stack-cairo-stored-frame "${cairo_stored_frame}"
                     PkgConfig::orvane_cairo_stack m)
orvane_stack_output(cairo cairo_output)
add_test(NAME stacks.cairo
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/cairo_test.sh" "$<TARGET_FILE:orvane-stack-cairo>"
                 "$<TARGET_FILE:orvane-stack-cairo-lookup-column>"
                 "$<TARGET_FILE:orvane-stack-cairo-stored-frame>" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${cairo_output}"
                 "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(stacks.cairo PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma"
                                             ENVIRONMENT "${user_locale};LOCPATH=${locale_dir}")
