# The guide's recipes, compiled as the guide shows them: taken from the code
# blocks of docs/orientations.md that are marked as recipes.
set(ORVANE_RECIPE_DIR "${PROJECT_BINARY_DIR}/recipes")
set(recipes read_matrix.h calculate_in_c_locale.h gl_lookup.h cairo_points.h canvas_points.js
            display_matrix.h orientation_call.h heif_orientation.h wayland_prerender.h webgl_lookup.js webgl_shaders.js exif_stored.js
            vulkan_lookup.vert vulkan_lookup.frag vulkan_lookup.h pillow_lookup.py opencv_warp.py
            libav_orientation.h orientation_matrices.js gtk_points.h sdl_copy_ex.h
            letterbox.h exif_orientation.h)
# The Qt recipe (tests/toolkits/).
list(APPEND recipes qt_points.hpp)
list(TRANSFORM recipes PREPEND "${ORVANE_RECIPE_DIR}/" OUTPUT_VARIABLE recipe_files)
add_custom_command(
  OUTPUT ${recipe_files}
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ORVANE_RECIPE_DIR}"
  COMMAND "${CMAKE_COMMAND}" "-DMARKDOWN=${PROJECT_SOURCE_DIR}/docs/orientations.md"
          "-DOUTPUT_DIR=${ORVANE_RECIPE_DIR}" -P "${PROJECT_SOURCE_DIR}/cmake/extract_recipes.cmake"
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/orientations.md"
          "${PROJECT_SOURCE_DIR}/cmake/extract_recipes.cmake"
  COMMENT "Taking the recipes from docs/orientations.md"
  VERBATIM)
# Built by default: the development files install them.
add_custom_target(orvane-recipes ALL DEPENDS ${recipe_files})
