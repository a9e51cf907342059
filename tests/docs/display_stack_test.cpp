// The guide's display stack against the display stack's own arithmetic and
// words: its Wayland column and its pre-rendering recipe against wlroots'
// wlr_output_transform_invert and _compose, its PipeWire column against
// spa/buffer/meta.h, its DRM column against the kernel's text in Debian's
// linux-doc-6.1, and the rule of "What -1..1 spans" against the library.
#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <drm_mode.h>
#include <spa/buffer/meta.h>
extern "C" {
#define WLR_USE_UNSTABLE
#include <wlr/types/wlr_output.h>
}

// The C recipe names its function after its struct, which C++ warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "orientation_call.h"
#pragma GCC diagnostic pop
#include "wayland_prerender.h"

#include "support/call.hpp"
#include "support/exif.hpp"
#include "vocabulary_table.hpp"

namespace {

using namespace orvane_vocabulary;

// wayland.xml: "an initial flip around a vertical axis followed by
// rotation", counter-clockwise; what was done to the content.
map2 wayland_map(int value) {
  return times(counter_clockwise(90 * (value & 3)),
               (value & 4) != 0 ? mirror_left_right : identity);
}

// The guide's vocabulary table, one column of it by its header.
std::map<int, std::string> vocabulary_column(const std::string &name) {
  return column_by_value(vocabulary_table(), name);
}

// "name (number)": the number.
int number_in(const std::string &cell) {
  const auto open = cell.find('(');
  return open == std::string::npos ? -1 : std::stoi(cell.substr(open + 1), nullptr, 0);
}

std::map<int, int> wayland_column() {
  std::map<int, int> values;
  for (const auto &[value, cell] : vocabulary_column("Wayland")) {
    values[value] = number_in(cell);
  }
  return values;
}

auto wl(int value) { return static_cast<enum wl_output_transform>(value); }

// The column says what was done; wlroots composes what is done. The value
// for the orientation whose display is a's then b's must be wlroots'
// composition of b's transform then a's, for all 64 pairs; and the
// inverse's value wlroots' inverse.
TEST(Wlroots, ComposesTheWaylandColumnAsItsOrientations) {
  const auto w = wayland_column();
  ASSERT_EQ(w.size(), 8U) << "no Wayland column in the guide's vocabulary table";
  for (int a = 1; a <= 8; ++a) {
    const int inverse_value = orientation_showing(inverse(shows(a)));
    EXPECT_EQ(wlr_output_transform_invert(wl(w.at(a))), w.at(inverse_value)) << "EXIF " << a;
    for (int b = 1; b <= 8; ++b) {
      // Shown by b's display, then a's: undone as a's transform, then b's.
      const int both = orientation_showing(times(shows(a), shows(b)));
      ASSERT_NE(both, 0);
      EXPECT_EQ(wlr_output_transform_compose(wl(w.at(a)), wl(w.at(b))), w.at(both))
          << "EXIF " << a << " and " << b;
      // wlroots' compose, "applying sequentially tr_a and tr_b", on the
      // transforms as wayland.xml defines them.
      EXPECT_EQ(wayland_map(wlr_output_transform_compose(wl(a - 1), wl(b - 1))),
                times(wayland_map(b - 1), wayland_map(a - 1)))
          << "transforms " << a - 1 << " then " << b - 1;
    }
  }
}

// The pre-rendering rule: for every orientation on every output transform
// (64 pairs), the recipe's orientation has wlroots' composition of the
// output's inverse then the orientation's transform as Wayland value, and
// shows the upright picture with the output's transform done to it.
TEST(Wlroots, PrerenderedOrientationIsTheGuidesComposition) {
  const auto w = wayland_column();
  ASSERT_EQ(w.size(), 8U) << "no Wayland column in the guide's vocabulary table";
  for (int value = 1; value <= 8; ++value) {
    for (int output = 0; output < 8; ++output) {
      const int prerendered = wayland_prerendered_orientation(value, output);
      ASSERT_TRUE(prerendered >= 1 && prerendered <= 8) << prerendered;
      EXPECT_EQ(w.at(prerendered), wlr_output_transform_compose(
                                       wlr_output_transform_invert(wl(output)), wl(w.at(value))))
          << "EXIF " << value << ", output " << output;
      EXPECT_EQ(shows(prerendered), times(wayland_map(output), shows(value)))
          << "EXIF " << value << ", output " << output;
    }
  }
}

std::string matrix_of(const struct orientation_call &c) {
  return orvane_test::take_text(
      orvane_calculate(c.from_degrees, c.to_degrees, c.mirror_mode, c.relative, false, 1, 1));
}

// On the four turns, the guide's other way: orientation_call with 360 minus
// the output's degrees gives the same matrix, in both readings; the
// output's own degrees do not at 90 and 270.
TEST(Wlroots, PrerenderingOnATurnIsTheDisplayCallTheOtherWay) {
  for (int output = 0; output < 4; ++output) {
    const int degrees = 90 * output;
    for (int value = 1; value <= 8; ++value) {
      for (const bool lookup : {false, true}) {
        const std::string want =
            matrix_of(orientation_call(wayland_prerendered_orientation(value, output), lookup, 0));
        EXPECT_EQ(matrix_of(orientation_call(value, lookup, (360 - degrees) % 360)), want)
            << "EXIF " << value << ", output " << output << ", lookup " << lookup;
        if (output % 2 == 1) {
          EXPECT_NE(matrix_of(orientation_call(value, lookup, degrees)), want)
              << "EXIF " << value << ", output " << output << ", lookup " << lookup;
        }
      }
    }
  }
}

// The comment of one enumerator of spa_meta_videotransform_value in
// spa/buffer/meta.h, its lines joined.
std::string spa_words(const std::string &header, const std::string &name) {
  const std::regex entry("\\b" + name + "\\b[^/]*/\\*\\*<([^/]*)\\*/");
  std::smatch m;
  if (!std::regex_search(header, m, entry)) {
    return "";
  }
  return trim(std::regex_replace(m[1].str(), std::regex("\\s*\\n\\s*\\*?\\s*"), " "));
}

// PipeWire: the header's words say what was done (flip first, then the
// turn counter-clockwise), and each cell's name and number are the
// header's constant; undone, it shows the stored frames upright.
TEST(PipeWire, ColumnIsTheHeadersTransformApplied) {
  const std::string header = read_text(fs::path(ORVANE_SPA_INCLUDE) / "spa" / "buffer" / "meta.h");
  ASSERT_NE(header.find("orientation transformation that was applied to the buffer"),
            std::string::npos)
      << "spa/buffer/meta.h no longer says what its transform is";
  const std::map<std::string, int> constants{{"None", SPA_META_TRANSFORMATION_None},
                                             {"90", SPA_META_TRANSFORMATION_90},
                                             {"180", SPA_META_TRANSFORMATION_180},
                                             {"270", SPA_META_TRANSFORMATION_270},
                                             {"Flipped", SPA_META_TRANSFORMATION_Flipped},
                                             {"Flipped90", SPA_META_TRANSFORMATION_Flipped90},
                                             {"Flipped180", SPA_META_TRANSFORMATION_Flipped180},
                                             {"Flipped270", SPA_META_TRANSFORMATION_Flipped270}};
  const auto column = vocabulary_column("PipeWire");
  ASSERT_EQ(column.size(), 8U) << "no PipeWire column in the guide's vocabulary table";
  for (const auto &[value, cell] : column) {
    const std::string name = cell.substr(0, cell.find(' '));
    ASSERT_TRUE(constants.count(name)) << "EXIF " << value << ": " << cell;
    EXPECT_EQ(number_in(cell), constants.at(name)) << "EXIF " << value << ": " << cell;
    // The map from the header's words for that constant.
    const std::string words = spa_words(header, "SPA_META_TRANSFORMATION_" + name);
    std::smatch m;
    map2 done = identity;
    if (std::regex_search(words, m, std::regex("^no transform"))) {
    } else if (std::regex_search(words, m, std::regex("^(\\d+) degree counter-clockwise"))) {
      done = counter_clockwise(std::stoi(m[1]));
    } else if (std::regex_search(words, m,
                                 std::regex("^180 degree flipped around the vertical "
                                            "axis"))) {
      done = mirror_left_right;
    } else if (std::regex_search(
                   words, m,
                   std::regex("^flip then rotate around (\\d+) degree counter-clockwise"))) {
      done = times(counter_clockwise(std::stoi(m[1])), mirror_left_right);
    } else {
      ADD_FAILURE() << "EXIF " << value << ": the header's words for " << name << ": '" << words
                    << "'";
      continue;
    }
    EXPECT_EQ(inverse(done), shows(value))
        << "EXIF " << value << ": " << cell << " (" << words << ")";
  }
}

// The kernel's DRM documentation as Debian's linux-doc-6.1 installs it, as
// text: tags dropped, the few entities it uses decoded, spaces collapsed.
std::string kernel_drm_text() {
  std::string text = read_text(ORVANE_KERNEL_DRM_KMS_HTML);
  text = std::regex_replace(text, std::regex("<[^>]*>"), "");
  for (const auto &[entity, character] : {std::pair{"&lt;", "<"},
                                          {"&gt;", ">"},
                                          {"&quot;", "\""},
                                          {"&#8217;", "'"},
                                          {"&amp;", "&"}}) {
    text = std::regex_replace(text, std::regex(entity), character);
  }
  return text;
}

// Where 'o' lies in the left and the right box of one of the kernel's
// pictures ("|o |    | o|" over three lines): (column, row) in each.
std::array<std::array<int, 2>, 2> corners(const std::string &picture) {
  std::array<std::array<int, 2>, 2> at{{{-1, -1}, {-1, -1}}};
  std::istringstream lines(picture);
  int row = 0;
  for (std::string line; std::getline(lines, line) && row < 3; ++row) {
    for (std::size_t box = 0; box < 2; ++box) {
      const std::size_t left = box == 0 ? 1 : 9; // inside "|o |" and "| o|"
      for (std::size_t column = 0; column < 2 && left + column < line.size(); ++column) {
        if (line[left + column] == 'o') {
          at[box] = {static_cast<int>(column), row};
        }
      }
    }
  }
  return at;
}

// DRM: the plane's rotation is counter-clockwise, the reflection comes
// first, and reflect-x is the reflection the kernel's picture draws; with
// that, each cell's bits turn the stored frames upright on scan-out.
TEST(Drm, ColumnIsTheKernelsPlaneRotation) {
  const std::string text = kernel_drm_text();
  ASSERT_NE(text.find("Plane Composition Properties"), std::string::npos)
      << ORVANE_KERNEL_DRM_KMS_HTML << " has no Plane Composition Properties";
  ASSERT_NE(text.find("Rotation is the specified amount in degrees in counter clockwise direction"),
            std::string::npos);
  ASSERT_NE(text.find("After reflection, the rotation is applied"), std::string::npos);
  std::map<std::string, map2> reflections;
  for (const char *axis : {"x", "y"}) {
    const auto at = text.find(std::string("reflect-") + axis + ":\n");
    ASSERT_NE(at, std::string::npos) << "no picture of reflect-" << axis;
    const auto from = text.find('|', at);
    const auto c = corners(text.substr(from));
    ASSERT_GE(c[0][0], 0) << "reflect-" << axis << ": no 'o' in the picture";
    ASSERT_GE(c[1][0], 0) << "reflect-" << axis << ": no 'o' in the picture";
    reflections[axis] = {c[0][0] == c[1][0] ? 1 : -1, 0, 0, c[0][1] == c[1][1] ? 1 : -1};
  }
  EXPECT_EQ(reflections["x"], mirror_left_right) << "the kernel's reflect-x picture";
  // The guide: reflect-y is y to -y, reflect-x and a half turn, and both
  // together are a half turn.
  EXPECT_EQ(reflections["y"], mirror_top_bottom) << "the kernel's reflect-y picture";
  EXPECT_EQ(reflections["y"], times(counter_clockwise(180), reflections["x"]));
  EXPECT_EQ(times(reflections["y"], reflections["x"]), counter_clockwise(180));

  const std::map<std::string, std::pair<long, int>> rotations{
      {"ROTATE_0", {DRM_MODE_ROTATE_0, 0}},
      {"ROTATE_90", {DRM_MODE_ROTATE_90, 90}},
      {"ROTATE_180", {DRM_MODE_ROTATE_180, 180}},
      {"ROTATE_270", {DRM_MODE_ROTATE_270, 270}}};
  const std::map<std::string, std::pair<long, std::string>> reflects{
      {"REFLECT_X", {DRM_MODE_REFLECT_X, "x"}}, {"REFLECT_Y", {DRM_MODE_REFLECT_Y, "y"}}};
  const auto column = vocabulary_column("DRM plane");
  ASSERT_EQ(column.size(), 8U) << "no DRM plane column in the guide's vocabulary table";
  for (const auto &[value, whole] : column) {
    // A mirrored value is spelt with each reflection, the others once.
    std::set<std::string> reflected_by;
    for (const std::string &cell : spellings(whole)) {
      long bits = 0;
      int degrees = -1;
      map2 reflection = identity;
      std::istringstream names(cell.substr(0, cell.find(" (")));
      for (std::string name; std::getline(names, name, '+');) {
        name = trim(name);
        if (rotations.count(name)) {
          bits |= rotations.at(name).first;
          degrees = rotations.at(name).second;
        } else if (reflects.count(name)) {
          bits |= reflects.at(name).first;
          reflection = times(reflections.at(reflects.at(name).second), reflection);
          reflected_by.insert(name);
        } else {
          ADD_FAILURE() << "EXIF " << value << ": " << name << " is no DRM_MODE_ bit";
        }
      }
      EXPECT_EQ(bits, number_in(cell)) << "EXIF " << value << ": " << cell;
      ASSERT_GE(degrees, 0) << "EXIF " << value << ": no rotation in " << cell;
      EXPECT_EQ(times(counter_clockwise(degrees), reflection), shows(value))
          << "EXIF " << value << ": " << cell;
    }
    const map2 shown = shows(value);
    const bool mirrored = shown[0] * shown[3] - shown[1] * shown[2] < 0;
    const std::set<std::string> wanted =
        mirrored ? std::set<std::string>{"REFLECT_X", "REFLECT_Y"} : std::set<std::string>{};
    EXPECT_EQ(reflected_by, wanted) << "EXIF " << value << ": the spellings " << whole;
  }
}

// "What -1..1 spans": without a fit the frame exchanges its width and
// height exactly when M turns a quarter, which with relative is the
// difference's turn, not to_degrees'. The guide's example, EXIF 6 on a
// display turned 90 in the points reading, is to_degrees 90 and a half turn.
TEST(FrameShape, ExchangesExactlyWhenMTurnsAQuarter) {
  const auto turn = [](int from, int to, bool relative) {
    int t = relative ? to - from : to;
    t = relative && t < 0 ? t + 360 : t;
    return t;
  };
  int relative_differs = 0;
  for (int from = -450; from <= 450; from += 90) {
    for (int to = -450; to <= 450; to += 90) {
      for (const bool relative : {false, true}) {
        for (const std::uint8_t mirror : {std::uint8_t{0}, std::uint8_t{1}}) {
          const std::string text =
              orvane_test::take_text(orvane_calculate(from, to, mirror, relative, false, 1, 1));
          // m00, the text's first entry, is 0 exactly after a quarter turn.
          const bool quarter = text.rfind("0.000000,", 0) == 0;
          const int t = turn(from, to, relative);
          EXPECT_EQ(quarter, t == 90 || t == 270)
              << "from " << from << " to " << to << " relative " << relative;
          relative_differs += quarter != (to == 90 || to == 270) ? 1 : 0;
        }
      }
    }
  }
  // The rule by to_degrees alone would be wrong somewhere.
  EXPECT_GT(relative_differs, 0);
  const struct orientation_call six = orientation_call(6, false, 90);
  EXPECT_EQ(six.to_degrees, 90);
  EXPECT_EQ(matrix_of(six),
            "-1.000000,0.000000,0.000000;0.000000,-1.000000,0.000000;0.000000,0.000000,1.000000");
}

} // namespace
