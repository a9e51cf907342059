# Cameras (included by CMakeLists.txt beside it): the V4L2 program (C) and
# the libcamera program (C++), both built with the device path and run on
# the tagged photos' stored pixels as frames in memory, since a build
# machine has no camera; the V4L2 variant that takes the sensor rotation
# clockwise, and the libcamera variant that shows the frames by the
# transform read back rather than by its inverse.
pkg_check_modules(orvane_camera_cairo REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(orvane_libcamera REQUIRED IMPORTED_TARGET libcamera)
find_program(ORVANE_FFMPEG ffmpeg REQUIRED)
set(camera_folder "${examples}/camera")
set(camera_clockwise "${CMAKE_CURRENT_BINARY_DIR}/camera/v4l2_show_clockwise.c")
set(camera_forward "${CMAKE_CURRENT_BINARY_DIR}/camera/libcamera_show_forward.cpp")
orvane_planted("${camera_folder}/v4l2_show.c" "${camera_clockwise}" "int turn = rotation % 360"
               "int turn = -rotation % 360")
orvane_planted("${camera_folder}/libcamera_show.cpp" "${camera_forward}"
               "transform_orientation(-handed)" "transform_orientation(handed)")
orvane_stack_program(orvane-v4l2-show "${camera_folder}/v4l2_show.c" PkgConfig::orvane_camera_cairo m)
orvane_stack_program(orvane-v4l2-show-clockwise "${camera_clockwise}" PkgConfig::orvane_camera_cairo m)
orvane_stack_program(orvane-libcamera-show "${camera_folder}/libcamera_show.cpp"
                     PkgConfig::orvane_camera_cairo PkgConfig::orvane_libcamera m)
orvane_stack_program(orvane-libcamera-show-forward "${camera_forward}" PkgConfig::orvane_camera_cairo
                     PkgConfig::orvane_libcamera m)
# The variants, in the build tree, find camera_frame.h in the program's folder.
foreach(program v4l2-show v4l2-show-clockwise libcamera-show libcamera-show-forward)
  target_include_directories(orvane-${program} PRIVATE "${camera_folder}")
endforeach()
orvane_stack_output(camera camera_output)
add_test(NAME stacks.camera
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/camera_test.sh" "$<TARGET_FILE:orvane-v4l2-show>"
                 "$<TARGET_FILE:orvane-v4l2-show-clockwise>" "$<TARGET_FILE:orvane-libcamera-show>"
                 "$<TARGET_FILE:orvane-libcamera-show-forward>" "$<TARGET_FILE:orvane-test-photos>"
                 "${PROJECT_SOURCE_DIR}/docs/orientations.md" "${photos}" "${camera_output}"
                 "${ORVANE_DEBIAN_PYTHON}" "${ORVANE_FFMPEG}")
set_tests_properties(stacks.camera PROPERTIES FIXTURES_REQUIRED "tagged_photos;decimal_comma"
                                              ENVIRONMENT "${user_locale};LOCPATH=${locale_dir}")
