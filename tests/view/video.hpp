// Test videos for orvane-view: the pattern stored in an orientation, encoded
// as a few frames of H.264 by the ffmpeg program, and told how to show it by
// an MP4 track matrix (written through libavformat) or by a display
// orientation message (written by ffmpeg's h264_metadata filter).
#ifndef ORVANE_TESTS_VIEW_VIDEO_HPP
#define ORVANE_TESTS_VIEW_VIDEO_HPP

#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "photo.hpp"

namespace orvane_view_test {

// 'frames' frames of 'stored', H.264 in MP4 ('extra' goes to ffmpeg before
// the output's name, such as "-bsf:v" and a filter). Throws if ffmpeg fails.
void encode(const image &stored, const std::string &path, int frames,
            const std::vector<std::string> &extra = {});
// The same with frames of their own, all of one size.
void encode_frames(const std::vector<image> &frames, const std::string &path,
                   const std::vector<std::string> &extra = {});

// The display orientation message that shows a frame stored in EXIF
// orientation 'value' upright: a flip first, then a counter-clockwise turn,
// as the message defines them. Its h264_metadata options are the guide's
// vocabulary table's, so that every message video checks that column.
struct message {
  int anticlockwise = 0;
  std::string flip = "0";
  std::string options; // rotate=R[:flip=F], as the table gives them
};
message message_for(int value);

// ffmpeg's words that insert that message into the H.264 stream.
std::vector<std::string> message_filter(int value);

// The nine numbers of an MP4 track matrix, as FFmpeg hands them over.
using display_matrix = std::array<std::int32_t, 9>;

// The track matrix that shows a frame stored in EXIF orientation 'value'
// upright: the display map of the definition, with the offset that keeps
// a w x h frame in place, as cameras write it.
display_matrix matrix_for(int value, int width, int height);

// A copy of the MP4 'in' whose video track carries 'matrix', through
// libavformat's muxer.
void with_track_matrix(const std::string &in, const std::string &out, const display_matrix &matrix);

// A display orientation message written by hand, as an SEI NAL unit with
// its start code: none of Debian's tools writes the cancel flag, or a
// repetition period other than 1, nor any HEVC message at all.
struct written_message {
  int value = 0; // the EXIF orientation it asks for; 0: none at all
  bool cancel = false;
  unsigned period = 1; // HEVC: the persistence flag, 0 or 1
};
// H.264's SEI NAL unit, or with 'hevc' HEVC's prefix SEI NAL unit.
std::vector<std::uint8_t> sei_unit(const written_message &m, bool hevc = false);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path &path);

// Whether two pictures of one size agree pixel by pixel, to 'tolerance' in
// each channel.
::testing::AssertionResult same_pixels(const image &a, const image &b, int tolerance);

// Frame N of the ffmpeg program's decoding from frame 0, frames counted as
// they come out of the decoder (presentation order), unturned, converted to
// RGB as the viewer converts.
image ffmpeg_frame(const std::filesystem::path &dir, const std::string &video, int n);

// The guide's libav recipe run on 'video' (tests/view/libav_recipe.c), and
// the orientation it gives each frame, in presentation order.
run_result run_libav_recipe(const std::filesystem::path &dir, const std::string &video);
std::vector<int> recipe_orientations(const std::filesystem::path &dir, const std::string &video);

} // namespace orvane_view_test

#endif
