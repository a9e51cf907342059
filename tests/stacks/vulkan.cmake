# Vulkan (C): the program (libjpeg's stored pixels, the tag read with
# libexif, the guide's GLSL 4.50 shaders compiled by glslc into C
# initialisers that it includes, drawn offscreen on Mesa's lavapipe) and
# its variants: the points column's call; the negative-height viewport that
# code from GL sets, alone, with the y-up column's call, and with the
# guide's remedy (the vertex shader with the output point's y negated).
find_program(ORVANE_GLSLC glslc REQUIRED)
find_package(Vulkan REQUIRED)
pkg_check_modules(orvane_vulkan_deps REQUIRED IMPORTED_TARGET libjpeg libpng libexif)
set(spirv "${CMAKE_CURRENT_BINARY_DIR}/spirv")
add_custom_command(
  OUTPUT "${spirv}/vulkan_lookup_negated.vert"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${spirv}"
  COMMAND "${CMAKE_COMMAND}" "-DIN=${ORVANE_RECIPE_DIR}/vulkan_lookup.vert"
          "-DOUT=${spirv}/vulkan_lookup_negated.vert" "-DFROM=vec3(corner, 1.0)"
          "-DTO=vec3(corner.x, -corner.y, 1.0)" -P "${PROJECT_SOURCE_DIR}/cmake/plant_recipe.cmake"
  DEPENDS orvane-recipes "${ORVANE_RECIPE_DIR}/vulkan_lookup.vert"
          "${PROJECT_SOURCE_DIR}/cmake/plant_recipe.cmake"
  VERBATIM)
set(spirv_includes)
foreach(source "${ORVANE_RECIPE_DIR}/vulkan_lookup.vert" "${ORVANE_RECIPE_DIR}/vulkan_lookup.frag"
               "${spirv}/vulkan_lookup_negated.vert")
  get_filename_component(name "${source}" NAME)
  add_custom_command(
    OUTPUT "${spirv}/${name}.inc"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${spirv}"
    COMMAND "${ORVANE_GLSLC}" -mfmt=c -o "${spirv}/${name}.inc" "${source}"
    DEPENDS orvane-recipes "${source}"
    COMMENT "Compiling ${name} to SPIR-V"
    VERBATIM)
  list(APPEND spirv_includes "${spirv}/${name}.inc")
endforeach()
# A target of its own, so that the lint build can make them for clang-tidy.
add_custom_target(orvane-spirv DEPENDS ${spirv_includes})

set(vulkan_source "${examples}/vulkan/vulkan_show.c")
set(vulkan_call "orientation_call(exif_orientation(argv[1]), true, 0)")
# The y-up column's call is the y-down column's for 5 and 7, 6 and 8
# exchanged; the variants' values are 1 to 8.
set(vulkan_y_up "orientation_call((int[]){1, 1, 2, 3, 4, 7, 8, 5, 6}[exif_orientation(argv[1]) % 9], true, 0)")
set(vulkan_negative "viewport.y = (float)f.y")
set(vulkan_negative_to "viewport.y = (float)(f.y + f.height), viewport.height = -viewport.height")
orvane_planted("${vulkan_source}" "${CMAKE_CURRENT_BINARY_DIR}/vulkan_show_points_call.c"
               "${vulkan_call}" "orientation_call(exif_orientation(argv[1]), false, 0)")
orvane_planted("${vulkan_source}" "${CMAKE_CURRENT_BINARY_DIR}/vulkan_show_negative_viewport.c"
               "${vulkan_negative}" "${vulkan_negative_to}")
orvane_planted(
  "${vulkan_source}" "${CMAKE_CURRENT_BINARY_DIR}/vulkan_show_negative_y_up.c" "${vulkan_negative}"
  "${vulkan_negative_to}" "${vulkan_call}" "${vulkan_y_up}")
orvane_planted(
  "${vulkan_source}" "${CMAKE_CURRENT_BINARY_DIR}/vulkan_show_negated_y.c" "${vulkan_negative}"
  "${vulkan_negative_to}" "#include \"vulkan_lookup.vert.inc\""
  "#include \"vulkan_lookup_negated.vert.inc\"")
set(vulkan_programs stack-vulkan stack-vulkan-points-call stack-vulkan-negative-viewport
                    stack-vulkan-negative-y-up stack-vulkan-negated-y)
foreach(program ${vulkan_programs})
  if(program STREQUAL "stack-vulkan")
    set(source "${vulkan_source}")
  else()
    string(REPLACE "stack-vulkan-" "vulkan_show_" file "${program}")
    string(REPLACE "-" "_" file "${file}")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${file}.c")
  endif()
  orvane_stack_program(orvane-${program} "${source}" Vulkan::Vulkan PkgConfig::orvane_vulkan_deps)
  add_dependencies(orvane-${program} orvane-spirv)
  target_include_directories(orvane-${program} PRIVATE "${spirv}")
endforeach()
# lavapipe, whatever other Vulkan drivers are installed.
find_file(ORVANE_LAVAPIPE_ICD NAMES "lvp_icd.${CMAKE_SYSTEM_PROCESSOR}.json" lvp_icd.json
          PATHS /usr/share/vulkan/icd.d NO_DEFAULT_PATH REQUIRED)
orvane_stack_output(vulkan vulkan_output)
add_test(NAME stacks.vulkan
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/vulkan_test.sh" "$<TARGET_FILE:orvane-stack-vulkan>"
                 "$<TARGET_FILE:orvane-stack-vulkan-points-call>"
                 "$<TARGET_FILE:orvane-stack-vulkan-negative-viewport>"
                 "$<TARGET_FILE:orvane-stack-vulkan-negative-y-up>"
                 "$<TARGET_FILE:orvane-stack-vulkan-negated-y>" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${vulkan_output}"
                 "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(
  stacks.vulkan PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma" TIMEOUT 300 ENVIRONMENT
                           "VK_ICD_FILENAMES=${ORVANE_LAVAPIPE_ICD};${user_locale};LOCPATH=${locale_dir}")
