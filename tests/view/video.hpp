// Test videos for orvane-view: the pattern stored in an orientation, encoded
// as a few frames of H.264 by the ffmpeg program, and told how to show it by
// an MP4 track matrix (written through libavformat) or by a display
// orientation message (written by ffmpeg's h264_metadata filter).
#ifndef ORVANE_TESTS_VIEW_VIDEO_HPP
#define ORVANE_TESTS_VIEW_VIDEO_HPP

#include <array>
#include <cstdint>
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
// as the message defines them ('flip' as h264_metadata names it).
struct message {
  int anticlockwise;
  const char *flip;
};
const message &message_for(int value);
// ffmpeg's options that insert that message.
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

} // namespace orvane_view_test

#endif
