# HEIF and AVIF (C): the program (libheif's stored pixels with
# ignore_transformations, irot and imir read from the file's boxes, cairo
# drawing M), its variant that takes libheif's default decode, turned
# already, and calls as well, and the photos it is run on: the tagged
# photos' patterns as HEIC and AVIF, made by the view tests' own maker.
pkg_check_modules(orvane_heif_stack REQUIRED IMPORTED_TARGET libheif cairo)
set(heif_source "${examples}/heif/heif_show.c")
set(heif_turned_twice "${CMAKE_CURRENT_BINARY_DIR}/heif_show_turned_twice.c")
orvane_planted("${heif_source}" "${heif_turned_twice}" "options->ignore_transformations = 1;"
               "options->ignore_transformations = 0;")
orvane_stack_program(orvane-stack-heif "${heif_source}" PkgConfig::orvane_heif_stack m)
orvane_stack_program(orvane-stack-heif-turned-twice "${heif_turned_twice}"
                     PkgConfig::orvane_heif_stack m)

set(view_tests "${PROJECT_SOURCE_DIR}/tests/view")
add_executable(orvane-stack-heif-photos heif_photos.cpp "${view_tests}/heif.cpp"
                                        "${view_tests}/photo.cpp")
target_include_directories(orvane-stack-heif-photos PRIVATE "${PROJECT_SOURCE_DIR}/tests"
                                                            "${view_tests}")
target_link_libraries(orvane-stack-heif-photos PRIVATE PkgConfig::orvane_heif_stack)
pkg_check_modules(orvane_heif_photo_deps REQUIRED IMPORTED_TARGET libexif libjpeg libpng)
target_link_libraries(orvane-stack-heif-photos PRIVATE PkgConfig::orvane_heif_photo_deps)
target_compile_definitions(orvane-stack-heif-photos PRIVATE ORVANE_VIEW="$<TARGET_FILE:orvane-view>")
set_target_properties(orvane-stack-heif-photos PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
                                                          CXX_EXTENSIONS OFF)
orvane_strict_warnings(orvane-stack-heif-photos)

orvane_stack_output(heif heif_output)
add_test(NAME stacks.heif
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/heif_test.sh" "$<TARGET_FILE:orvane-stack-heif>"
                 "$<TARGET_FILE:orvane-stack-heif-turned-twice>"
                 "$<TARGET_FILE:orvane-stack-heif-photos>" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${heif_output}"
                 "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(stacks.heif PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma" TIMEOUT 300
                                            ENVIRONMENT "${user_locale};LOCPATH=${locale_dir}")
