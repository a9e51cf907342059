// The inputs the thumbnail tests give thumbnailers, one kind per column of
// the guide's thumbnailers table, and the judge of a thumbnail's
// upright-ness at its own size: shared by the tests that run each
// thumbnailer as its entry says and those that let a file manager's own
// code choose and run it.
#ifndef ORVANE_TESTS_VIEW_THUMBNAIL_INPUTS_HPP
#define ORVANE_TESTS_VIEW_THUMBNAIL_INPUTS_HPP

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "photo.hpp"

namespace orvane_view_test {

enum class kind {
  jpeg,
  heic,
  avif,
  track_matrix,
  message,
  mov_matrix,
  matroska_message,
  webm_roll
};
struct kind_info {
  kind k;
  const char *column; // in the guide's thumbnailers table
  const char *mime_type;
  const char *extension;
};
inline const std::vector<kind_info> kinds{
    {kind::jpeg, "JPEG", "image/jpeg", ".jpg"},
    {kind::heic, "HEIC", "image/heif", ".heic"},
    {kind::avif, "AVIF", "image/avif", ".avif"},
    {kind::track_matrix, "MP4, track matrix", "video/mp4", ".mp4"},
    {kind::message, "MP4, message", "video/mp4", ".mp4"},
    {kind::mov_matrix, "MOV, track matrix", "video/quicktime", ".mov"},
    {kind::matroska_message, "Matroska, message", "video/x-matroska", ".mkv"},
    {kind::webm_roll, "WebM, roll", "video/webm", ".webm"},
};

// A projection's roll says a turn and never a mirror: the orientations it
// can give, by the roll FFmpeg reads as each (counter-clockwise degrees).
inline const std::map<int, const char *> roll_for{{1, "0"}, {3, "180"}, {6, "-90"}, {8, "90"}};

struct input {
  std::string name; // SHAPE-N
  std::string path;
  const pattern *p;
};

// A file of the picture stored as EXIF 'value' lays it out, saying so as the
// kind does (thumbnail_inputs.cpp).
void write_input(kind k, const pattern &p, int value, const std::string &path);
// The same for any picture, already laid out as EXIF 'value' stores it.
void write_stored(kind k, const image &stored_picture, int value, const std::string &path);

// Both shapes of every orientation the kind can say, as SHAPE-N.EXT in 'dir'.
std::vector<input> make_inputs(const kind_info &info, const std::filesystem::path &dir);

// Whether a thumbnail shows 'p' upright at its own size, its columns within
// 'margin' of the left and right edges left unjudged.
::testing::AssertionResult upright_thumbnail(const image &thumbnail, const pattern &p, int margin);

} // namespace orvane_view_test

#endif
