// The guide's vocabulary table: for each orientation, each column is checked
// against that vocabulary's own definition, encoded as a transform, and
// against the constants and functions Debian ships for it: wayland.xml's
// enum as wayland-client-protocol.h gives it, drm_mode.h's bits, libavutil's
// display matrix functions, and GStreamer's documented tag values.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <drm_mode.h>
#include <wayland-client-protocol.h>
extern "C" {
#include <libavutil/display.h>
}

#include "support/call.hpp"
#include "support/exif.hpp"
#include "vocabulary_table.hpp"

namespace {

using namespace orvane_vocabulary;

// The documentation of GStreamer's image-orientation tag, as Debian's
// libgstreamer1.0-dev ships it.
std::string gstreamer_tag_documentation() {
  const std::string text = read_text(fs::path(ORVANE_GSTREAMER_INCLUDE) / "gst" / "gsttaglist.h");
  const auto start = text.find("GST_TAG_IMAGE_ORIENTATION:");
  const auto end = text.find("#define GST_TAG_IMAGE_ORIENTATION", start);
  return start == std::string::npos || end == std::string::npos ? ""
                                                                : text.substr(start, end - start);
}

TEST(VocabularyTable, EachColumnIsItsVocabularysDefinition) {
  const table t = vocabulary_table();
  ASSERT_EQ(t.rows.size(), 8U) << "no vocabulary table in docs/orientations.md";
  for (const char *name :
       {"EXIF", "MP4 a, b, c, d", "FFmpeg rotation, flip", "av_display_rotation_get", "rotate tag",
        "GStreamer", "Wayland", "DRM plane", "H.264 h264_metadata"}) {
    ASSERT_TRUE(t.column.count(name)) << "the vocabulary table has no column '" << name << "'";
  }
  const table exif = exif_table();
  ASSERT_EQ(exif.rows.size(), 8U) << "no EXIF table in docs/orientations.md";
  const std::string gst_doc = gstreamer_tag_documentation();
  ASSERT_NE(gst_doc.find("clockwise direction"), std::string::npos)
      << "GStreamer's tag documentation changed: " << gst_doc;
  const std::map<std::string, long> wayland{{"normal", WL_OUTPUT_TRANSFORM_NORMAL},
                                            {"90", WL_OUTPUT_TRANSFORM_90},
                                            {"180", WL_OUTPUT_TRANSFORM_180},
                                            {"270", WL_OUTPUT_TRANSFORM_270},
                                            {"flipped", WL_OUTPUT_TRANSFORM_FLIPPED},
                                            {"flipped_90", WL_OUTPUT_TRANSFORM_FLIPPED_90},
                                            {"flipped_180", WL_OUTPUT_TRANSFORM_FLIPPED_180},
                                            {"flipped_270", WL_OUTPUT_TRANSFORM_FLIPPED_270}};
  const std::map<std::string, long> drm{
      {"ROTATE_0", DRM_MODE_ROTATE_0},     {"ROTATE_90", DRM_MODE_ROTATE_90},
      {"ROTATE_180", DRM_MODE_ROTATE_180}, {"ROTATE_270", DRM_MODE_ROTATE_270},
      {"REFLECT_X", DRM_MODE_REFLECT_X},   {"REFLECT_Y", DRM_MODE_REFLECT_Y}};

  std::array<bool, 9> seen{};
  for (const auto &row : t.rows) {
    const int value = std::stoi(t.at(row, "EXIF"));
    ASSERT_TRUE(value >= 1 && value <= 8) << value;
    seen[static_cast<std::size_t>(value)] = true;
    const std::string where = "orientation " + std::to_string(value) + ", ";
    const map2 shown = shows(value);
    const bool mirrored = shown[0] * shown[3] - shown[1] * shown[2] < 0;

    // MP4: p' = a p + c q, q' = b p + d q (libavutil/display.h).
    const auto abcd = split(t.at(row, "MP4 a, b, c, d"), ',');
    ASSERT_EQ(abcd.size(), 4U) << where;
    const int a = std::stoi(abcd[0]), b = std::stoi(abcd[1]), c = std::stoi(abcd[2]),
              d = std::stoi(abcd[3]);
    EXPECT_EQ((map2{a, c, b, d}), shown) << where << "MP4 matrix";

    // FFmpeg: the table's angle and flip, through libavutil's own functions,
    // build that matrix, and av_display_rotation_get reads the angle back.
    const auto ffmpeg = split(t.at(row, "FFmpeg rotation, flip"), ',');
    std::int32_t m[9];
    av_display_rotation_set(m, std::stod(ffmpeg.at(0)));
    const std::string flip = ffmpeg.size() > 1 ? ffmpeg[1] : "";
    av_display_matrix_flip(m, flip == "hflip", flip == "vflip");
    EXPECT_EQ((std::array<std::int32_t, 4>{m[0], m[1], m[3], m[4]}),
              (std::array<std::int32_t, 4>{a * 65536, b * 65536, c * 65536, d * 65536}))
        << where << "av_display_rotation_set " << ffmpeg.at(0) << ", " << flip;
    const double angle = av_display_rotation_get(m);
    EXPECT_EQ(std::lround(angle), std::stol(t.at(row, "av_display_rotation_get")))
        << where << "av_display_rotation_get gives " << angle;

    // The rotate tag: clockwise degrees to turn the frames; no mirror.
    const std::string rotate = t.at(row, "rotate tag");
    if (mirrored) {
      EXPECT_EQ(rotate, "none") << where;
    } else {
      EXPECT_EQ(clockwise(std::stoi(rotate)), shown) << where << "rotate " << rotate;
    }

    // GStreamer: what to do to fix it, rotations clockwise, "flip" a mirror
    // left to right, taken first.
    const std::string tag = t.at(row, "GStreamer");
    EXPECT_NE(gst_doc.find("\"" + tag + "\""), std::string::npos)
        << where << tag << " is not a documented value";
    const bool flips = tag.rfind("flip-", 0) == 0;
    const int gst_degrees = std::stoi(tag.substr(tag.rfind('-') + 1));
    EXPECT_EQ(times(clockwise(gst_degrees), flips ? mirror_left_right : identity), shown)
        << where << tag;

    // Wayland: what was done to the content, "an initial flip around a
    // vertical axis followed by rotation" counter-clockwise; the compositor
    // undoes it. The value: bit 2 the flip, bits 0 and 1 the quarter turns.
    const auto [wl_name, wl_value] = named_number(t.at(row, "Wayland"));
    ASSERT_TRUE(wayland.count(wl_name)) << where << wl_name;
    EXPECT_EQ(wl_value, wayland.at(wl_name)) << where << wl_name;
    const map2 done = times(counter_clockwise(90 * static_cast<int>(wl_value & 3)),
                            (wl_value & 4) != 0 ? mirror_left_right : identity);
    EXPECT_EQ(inverse(done), shown) << where << "Wayland " << wl_name;

    // DRM: what the plane does on scan-out, counter-clockwise; the
    // reflection taken first, REFLECT_X as x to -x, REFLECT_Y as y to -y.
    // Every spelling the cell gives.
    for (const std::string &spelling : spellings(t.at(row, "DRM plane"))) {
      const auto [drm_names, drm_value] = named_number(spelling);
      long bits = 0;
      int drm_degrees = -1;
      map2 reflect = identity;
      for (const std::string &bit : split(drm_names, '+')) {
        ASSERT_TRUE(drm.count(bit)) << where << bit;
        bits |= drm.at(bit);
        if (bit.rfind("ROTATE_", 0) == 0) {
          drm_degrees = std::stoi(bit.substr(7));
        } else {
          reflect = times(bit == "REFLECT_X" ? mirror_left_right : mirror_top_bottom, reflect);
        }
      }
      EXPECT_EQ(bits, drm_value) << where << drm_names;
      ASSERT_GE(drm_degrees, 0) << where << "no rotation bit";
      EXPECT_EQ(times(counter_clockwise(drm_degrees), reflect), shown) << where << drm_names;
    }

    // H.264: h264_metadata's options for the display orientation message,
    // which is "flip first, then a counter-clockwise turn": every spelling.
    for (const std::string &spelling : spellings(t.at(row, "H.264 h264_metadata"))) {
      int anticlockwise = -1;
      map2 flipped_first = identity;
      for (const std::string &option : split(spelling, ':')) {
        const auto equals = option.find('=');
        ASSERT_NE(equals, std::string::npos) << where << option;
        const std::string key = option.substr(0, equals), given = option.substr(equals + 1);
        if (key == "rotate") {
          anticlockwise = std::stoi(given);
        } else {
          ASSERT_EQ(key, "flip") << where << option;
          ASSERT_TRUE(given == "horizontal" || given == "vertical") << where << option;
          flipped_first = given == "horizontal" ? mirror_left_right : mirror_top_bottom;
        }
      }
      ASSERT_GE(anticlockwise, 0) << where << "no rotate in " << spelling;
      EXPECT_EQ(times(counter_clockwise(anticlockwise), flipped_first), shown) << where << spelling;
    }

    // The EXIF table's calls for the row's value: M is the display map, or
    // its inverse for lookup, conjugated by the flip of y for y up.
    const map2 points_down = shown, lookup_down = inverse(shown),
               points_up{shown[0], -shown[1], -shown[2], shown[3]}, lookup_up = inverse(points_up);
    const std::pair<const char *, map2> readings[] = {{"points, y down", points_down},
                                                      {"points, y up", points_up},
                                                      {"lookup, y down", lookup_down},
                                                      {"lookup, y up", lookup_up}};
    for (const auto &[reading, want] : readings) {
      const std::string call = exif_call(exif, value, reading);
      ASSERT_FALSE(call.empty()) << where << "the EXIF table has no " << reading << " call";
      std::istringstream words(call);
      orvane_test::call_args args{0, 0, 0, false, false, 1.0, 1.0};
      for (std::string word; words >> word;) {
        if (word == "--mirror") {
          args.mirror_mode = 1;
        } else {
          args.to_degrees = std::stoi(word);
        }
      }
      char wanted[200];
      (void)std::snprintf(
          wanted, sizeof wanted,
          "%d.000000,%d.000000,0.000000;%d.000000,%d.000000,0.000000;0.000000,0.000000,1.000000",
          want[0], want[1], want[2], want[3]);
      EXPECT_EQ(orvane_test::take_text(orvane_test::calculate(args)), wanted) << where << reading;
    }
  }
  for (int value = 1; value <= 8; ++value) {
    EXPECT_TRUE(seen[static_cast<std::size_t>(value)]) << "no row for orientation " << value;
  }
}

} // namespace
