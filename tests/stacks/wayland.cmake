# Wayland: the program (libjpeg's stored pixels, the tag from libexif as the
# buffer transform, wp_viewporter for a window of another shape) and its
# variant that gives each quarter turn's inverse (EXIF 6 as 270), both run
# in Weston; the protocols' client code comes from tests/compositor/, whose
# tests run the program on every output transform.
set(wayland_source "${examples}/wayland/wayland_show.c")
set(wayland_inverse "${CMAKE_CURRENT_BINARY_DIR}/wayland_show_inverse.c")
orvane_planted("${wayland_source}" "${wayland_inverse}" "wayland[9] = {0, 0, 4, 2, 6, 5, 1, 7, 3}"
               "wayland[9] = {0, 0, 4, 2, 6, 5, 3, 7, 1}")
orvane_stack_program(orvane-wayland-show "${wayland_source}" orvane-wayland-protocols m)
orvane_stack_program(orvane-wayland-show-inverse "${wayland_inverse}" orvane-wayland-protocols m)
add_dependencies(orvane-wayland-show orvane-xdg-shell)
add_dependencies(orvane-wayland-show-inverse orvane-xdg-shell)
find_program(ORVANE_WESTON weston REQUIRED)
find_program(ORVANE_WESTON_SCREENSHOOTER weston-screenshooter REQUIRED)
orvane_stack_output(wayland wayland_output)
add_test(NAME stacks.wayland
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/wayland_test.sh" "$<TARGET_FILE:orvane-wayland-show>"
                 "$<TARGET_FILE:orvane-wayland-show-inverse>" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${wayland_output}"
                 "${ORVANE_DEBIAN_PYTHON}" "${ORVANE_WESTON}" "${ORVANE_WESTON_SCREENSHOOTER}")
set_tests_properties(stacks.wayland PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma"
                                               TIMEOUT 300 ENVIRONMENT "${user_locale};LOCPATH=${locale_dir}")
