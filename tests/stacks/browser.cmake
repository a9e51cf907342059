# Canvas and WebGL in a browser: the page examples/stacks/browser/show.html
# in headless Chromium and Firefox ESR (found by tests/render/), each
# started once for every photo, with its variants planted in show.js: the
# browser's own decode drawn with the tag's matrix (no storedJpeg copy), and
# the 2D canvas drawn with the lookup column's call.
find_program(ORVANE_CHROMIUM NAMES chromium chromium-browser REQUIRED)
find_program(ORVANE_FIREFOX NAMES firefox-esr firefox REQUIRED)
set(browser_folder "${examples}/browser")
set(browser_variants "${CMAKE_CURRENT_BINARY_DIR}/browser-variants")
orvane_planted("${browser_folder}/show.js" "${browser_variants}/show_decoded.js"
               "new Blob([stored.bytes]" "new Blob([bytes]")
orvane_planted("${browser_folder}/show.js" "${browser_variants}/show_lookup_canvas.js"
               "picture, call.points" "picture, call.lookup")
orvane_stack_output(browser browser_output)
add_test(NAME stacks.browser
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/browser_test.sh" "${ORVANE_NODE}"
                 "${ORVANE_CHROMIUM}" "${ORVANE_FIREFOX}" "${browser_folder}" "${browser_variants}"
                 "${ORVANE_RECIPE_DIR}" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${browser_output}"
                 "${ORVANE_DEBIAN_PYTHON}" "${locale_dir}")
set_tests_properties(stacks.browser PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma"
                                               TIMEOUT 400)
