# Python 3 with Debian's Pillow, OpenCV and NumPy (ORVANE_DEBIAN_PYTHON,
# tests/render/): the program, the guide's pillow_lookup.py and
# opencv_warp.py found on PYTHONPATH in the recipes folder, the library by
# its soname. Its variants: OpenCV's imread left to turn the picture by the
# tag, warpAffine's lookup matrix applied without WARP_INVERSE_MAP, and the
# text read with "." whatever the process's locale.
set(python_source "${examples}/python/show.py")
set(python_variants "${CMAKE_CURRENT_BINARY_DIR}/python-variants")
orvane_planted("${python_source}" "${python_variants}/show_turned_twice.py"
               "cv2.IMREAD_COLOR | cv2.IMREAD_IGNORE_ORIENTATION" "cv2.IMREAD_COLOR")
orvane_planted("${python_source}" "${python_variants}/show_points.py"
               "flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP" "flags=cv2.INTER_LINEAR")
orvane_planted("${python_source}" "${python_variants}/show_point_mark.py"
               "mark = locale.localeconv()[\"decimal_point\"]" "mark = \".\"")
orvane_stack_output(python python_output)
add_test(NAME stacks.python
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/python_test.sh" "${python_source}"
                 "${python_variants}" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${python_output}"
                 "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(
  stacks.python
  PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma" TIMEOUT 300
             ENVIRONMENT
             "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:orvane>;PYTHONPATH=${ORVANE_RECIPE_DIR};${user_locale};LOCPATH=${locale_dir}")
