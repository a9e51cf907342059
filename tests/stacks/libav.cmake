# libav (C): the program (libavcodec's stored frames, libswscale to RGB, M
# from the guide's frame_matrix drawn by cairo) on the kit's videos, judged
# by the kit's judge (tests/kit/), with three variants: one that sees only
# the stream's matrix (the frame's side data dropped), one that sees only
# the frame's (a bare stream), and one that holds no message past the frame
# that carried it. The kit is written only where the viewer is built and
# ORVANE_BUILD_KIT is on; without it there is nothing to judge.
if(NOT ORVANE_KIT_DIR)
  message(STATUS "stacks.libav left out: the kit is not built (ORVANE_BUILD_KIT)")
  return()
endif()
pkg_check_modules(orvane_libav_show REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil
                  libswscale cairo)
set(libav_source "${examples}/libav/libav_show.c")
set(libav_variants "${CMAKE_CURRENT_BINARY_DIR}/libav-variants")
orvane_planted(
  "${libav_source}" "${libav_variants}/stream_only.c" "frame_matrix(stream, frame, held,"
  "frame_matrix(stream, (av_frame_remove_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX), frame), held,")
orvane_planted("${libav_source}" "${libav_variants}/frame_only.c" "frame_matrix(stream, frame,"
               "frame_matrix(&(AVStream){.codecpar = stream->codecpar}, frame,")
orvane_planted("${libav_source}" "${libav_variants}/unheld.c" "frame_matrix(stream, frame, held,"
               "frame_matrix(stream, frame, memset(held, 0, sizeof held),")
orvane_stack_program(orvane-libav-show "${libav_source}" PkgConfig::orvane_libav_show m)
foreach(variant stream_only frame_only unheld)
  string(REPLACE "_" "-" name "${variant}")
  orvane_stack_program(orvane-libav-show-${name} "${libav_variants}/${variant}.c"
                       PkgConfig::orvane_libav_show m)
endforeach()
orvane_stack_output(libav libav_output)
add_test(NAME stacks.libav
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/libav_test.sh" "$<TARGET_FILE:orvane-libav-show>"
                 "$<TARGET_FILE:orvane-libav-show-stream-only>"
                 "$<TARGET_FILE:orvane-libav-show-frame-only>"
                 "$<TARGET_FILE:orvane-libav-show-unheld>" "$<TARGET_FILE:orvane-kit-judge>"
                 "${ORVANE_KIT_DIR}" "${libav_output}" "${ORVANE_DEBIAN_PYTHON}")
set_tests_properties(stacks.libav PROPERTIES FIXTURES_REQUIRED decimal_comma ENVIRONMENT
                                             "${user_locale};LOCPATH=${locale_dir}")
