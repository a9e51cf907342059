# DRM planes: the program (libjpeg's stored pixels, the tag from libexif,
# the primary plane's rotation if it lists the bits, else the call drawing
# into the dumb buffer), run with --no-device (the machine has no KMS
# device); its variant that turns the picture by the call as well as by
# the plane; and libdrm's own names for the rotation bits, which the test
# reads the guide's DRM column by.
pkg_check_modules(orvane_drm REQUIRED IMPORTED_TARGET libdrm libexif libjpeg cairo)
set(drm_source "${examples}/drm/drm_show.c")
set(drm_twice "${CMAKE_CURRENT_BINARY_DIR}/drm_show_turned_twice.c")
orvane_planted("${drm_source}" "${drm_twice}" "orientation_call(rotation != 0 ? 1 : orientation,"
               "orientation_call(((void)rotation, orientation),")
orvane_stack_program(orvane-stack-drm "${drm_source}" PkgConfig::orvane_drm)
orvane_stack_program(orvane-stack-drm-twice "${drm_twice}" PkgConfig::orvane_drm)
orvane_stack_program(orvane-drm-bits drm_bits.c PkgConfig::orvane_drm)
orvane_stack_output(drm drm_output)
add_test(NAME stacks.drm
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/drm_test.sh" "$<TARGET_FILE:orvane-stack-drm>"
                 "$<TARGET_FILE:orvane-stack-drm-twice>" "$<TARGET_FILE:orvane-drm-bits>"
                 "$<TARGET_FILE:orvane-test-photos>" "${PROJECT_SOURCE_DIR}/docs/orientations.md"
                 "${photos}" "${drm_output}" "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(stacks.drm PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma"
                                           ENVIRONMENT "${user_locale};LOCPATH=${locale_dir}")
