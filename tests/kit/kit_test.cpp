// The kit's files against what they claim, read by the tools Debian ships
// (exiftool, heif-info, ffprobe, mkvinfo), and drawn by the viewer: each
// must come out as the upright picture, with its one-pixel edge intact.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "judge.hpp"
#include "picture.hpp"
#include "view/heif.hpp"
#include "view/scratch.hpp"
#include "view/video.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;
using orvane_kit::crisp_edges;
using orvane_kit::look_of;
using orvane_kit::sample;

namespace {

// A 2x2 map, row-major, on centred (x, y) with y down: x' = m0 x + m1 y,
// y' = m2 x + m3 y.
using map2 = std::array<int, 4>;
constexpr map2 identity{1, 0, 0, 1};

// l after r.
map2 times(const map2 &l, const map2 &r) {
  return {l[0] * r[0] + l[1] * r[2], l[0] * r[1] + l[1] * r[3], l[2] * r[0] + l[3] * r[2],
          l[2] * r[1] + l[3] * r[3]};
}

// The picture 'm' moves: every pixel centre taken to where m sends it. A
// map that is not a quarter turn or a mirror (a matrix misread, or scaled)
// moves it nowhere: an empty picture.
image moved(const image &in, const map2 &m) {
  const auto unit = [](int a, int b) { return (a == 0) != (b == 0) && std::abs(a + b) == 1; };
  if (!unit(m[0], m[1]) || !unit(m[2], m[3]) || !unit(m[0], m[2])) {
    return {};
  }
  const bool turned = m[0] == 0;
  image out{turned ? in.height : in.width, turned ? in.width : in.height, {}};
  out.pixels.resize(in.pixels.size());
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      // Doubled centred coordinates, so that they stay whole numbers.
      const int cx = 2 * x + 1 - in.width, cy = 2 * y + 1 - in.height;
      const int ox = (m[0] * cx + m[1] * cy + out.width - 1) / 2;
      const int oy = (m[2] * cx + m[3] * cy + out.height - 1) / 2;
      const rgb value = in.at(x, y);
      for (std::size_t c = 0; c < 3; ++c) {
        out.pixels[(static_cast<std::size_t>(oy) * static_cast<std::size_t>(out.width) +
                    static_cast<std::size_t>(ox)) *
                       3 +
                   c] = static_cast<std::uint8_t>(value[c]);
      }
    }
  }
  return out;
}

const fs::path kit_dir{ORVANE_KIT_DIR};

// A tool's output and errors together; a tool that fails fails the test.
std::string run_tool(const std::vector<std::string> &words, const fs::path &dir) {
  const run_result r = run_program(words, (dir / "tool.txt").string());
  EXPECT_EQ(r.status, 0) << words[0] << ": " << r.errors;
  return r.errors;
}

// Whether the map that the file's metadata gives, applied to the picture
// as it is stored (look-N.png), makes the upright picture.
::testing::AssertionResult turns_upright(const map2 &m, int stored_as) {
  const image stored_picture =
      read_png((kit_dir / ("look-" + std::to_string(stored_as) + ".png")).string());
  const image shown = moved(stored_picture, m);
  const image want = orvane_kit::upright();
  if (shown.width != want.width || shown.height != want.height || shown.pixels != want.pixels) {
    return ::testing::AssertionFailure()
           << "the map {" << m[0] << "," << m[1] << "," << m[2] << "," << m[3]
           << "} does not turn look-" << stored_as << " upright";
  }
  return ::testing::AssertionSuccess();
}

// exiftool's number for the JPEG's IFD0 orientation, or 0 for anything else.
int exif_orientation(const fs::path &file, const fs::path &dir) {
  const std::string out = run_tool({ORVANE_EXIFTOOL, "-n", "-s3", "-IFD0:Orientation", file}, dir);
  std::smatch number;
  return std::regex_match(out, number, std::regex("([0-9]+)\\s*")) ? std::stoi(number[1]) : 0;
}

// The primary item's irot and imir properties in the order of its
// associations, as heif-info's box dump gives them, as maps. heif-info
// speaks libheif's words: irot in counter-clockwise degrees, a "vertical"
// imir exchanging top and bottom, a "horizontal" one left and right.
std::vector<map2> heif_transforms(const fs::path &file, const fs::path &dir) {
  const std::string out = run_tool({ORVANE_HEIF_INFO, "-d", file}, dir);
  std::vector<map2> properties; // ipco's, from index 1; identity for the rest
  std::vector<map2> associated;
  const std::regex box("^\\| \\| \\| Box: (\\w+) -----$"), rotation("rotation: (\\d+) degrees"),
      mirror("mirror direction: (\\w+)"), item("associations for item ID: (\\d+)"),
      index("property index: (\\d+)");
  std::istringstream lines(out);
  std::smatch m;
  bool primary = false;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, m, box)) {
      properties.push_back(identity);
    } else if (std::regex_search(line, m, rotation) && !properties.empty()) {
      map2 turn = identity;
      for (int quarter = 0; quarter < std::stoi(m[1]) / 90; ++quarter) {
        turn = times({0, 1, -1, 0}, turn); // a quarter counter-clockwise, y down
      }
      properties.back() = turn;
    } else if (std::regex_search(line, m, mirror) && !properties.empty()) {
      properties.back() = m[1] == "vertical" ? map2{1, 0, 0, -1} : map2{-1, 0, 0, 1};
    } else if (std::regex_search(line, m, item)) {
      primary = m[1] == "1";
    } else if (primary && std::regex_search(line, m, index)) {
      associated.push_back(properties.at(static_cast<std::size_t>(std::stoi(m[1]) - 1)));
    }
  }
  return associated;
}

// The primary item's properties composed, as a reader applies them.
map2 heif_map(const fs::path &file, const fs::path &dir) {
  map2 total = identity;
  for (const map2 &each : heif_transforms(file, dir)) {
    total = times(each, total); // the first associated acts first
  }
  return total;
}

// The display matrices in ffprobe's output, as maps: the matrix's
// (x', y') = (a x + c y, b x + d y), its a, b in row 0 and c, d in row 1.
std::vector<map2> display_maps(const std::string &out) {
  std::vector<map2> found;
  const std::regex row("0000000([0-2]):\\s+(-?\\d+)\\s+(-?\\d+)\\s+(-?\\d+)");
  std::array<long, 9> m{};
  for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator();
       ++it) {
    const auto r = static_cast<std::size_t>(std::stoi((*it)[1]));
    for (std::size_t c = 0; c < 3; ++c) {
      m[r * 3 + c] = std::stol((*it)[c + 2]);
    }
    if (r == 2) {
      found.push_back({static_cast<int>(m[0] / 65536), static_cast<int>(m[3] / 65536),
                       static_cast<int>(m[1] / 65536), static_cast<int>(m[4] / 65536)});
    }
  }
  return found;
}

// The one display matrix ffprobe shows, or the identity where it shows
// none: FFmpeg leaves an identity matrix out.
::testing::AssertionResult one_map(const std::vector<map2> &maps, map2 &out) {
  if (maps.size() > 1) {
    return ::testing::AssertionFailure() << maps.size() << " display matrices";
  }
  out = maps.empty() ? identity : maps[0];
  return ::testing::AssertionSuccess();
}

// The video track's matrices, and the first frame's (where FFmpeg puts a
// display orientation message).
std::vector<map2> stream_maps(const fs::path &file, const fs::path &dir) {
  return display_maps(run_tool(
      {ORVANE_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_streams", file}, dir));
}
std::vector<map2> first_frame_maps(const fs::path &file, const fs::path &dir) {
  return display_maps(run_tool({ORVANE_FFPROBE, "-v", "error", "-select_streams", "v:0",
                                "-read_intervals", "%+#1", "-show_frames", file},
                               dir));
}

// mkvinfo's projection of the video track: its type and its roll, which
// is 0 where the element is left out (its default), or "none" without one.
std::string projection(const fs::path &file, const fs::path &dir) {
  const std::string out = run_tool({ORVANE_MKVINFO, file}, dir);
  std::smatch type, roll;
  if (!std::regex_search(out, type, std::regex("Projection type: (\\d+)"))) {
    return "none";
  }
  const bool rolled =
      std::regex_search(out, roll, std::regex("Projection's roll rotation: (-?[0-9.]+)"));
  return "type " + type[1].str() + " roll " + (rolled ? roll[1].str() : "0");
}

// What the file's own metadata says, read by the field's tools: whether it
// turns the picture stored as 'stored_as' upright.
::testing::AssertionResult says_upright(orvane_view_test::kind k, const fs::path &file,
                                        int stored_as, const fs::path &dir) {
  switch (k) {
  case kind::jpeg: {
    const int value = exif_orientation(file, dir);
    return value == stored_as
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << "exiftool reads orientation " << value;
  }
  case kind::heic:
  case kind::avif:
    return turns_upright(heif_map(file, dir), stored_as);
  case kind::message: {
    // The message alone says it: the container has no matrix.
    if (!stream_maps(file, dir).empty()) {
      return ::testing::AssertionFailure() << "the track has a matrix of its own";
    }
    map2 m{};
    const auto found = one_map(first_frame_maps(file, dir), m);
    return found ? turns_upright(m, stored_as) : found;
  }
  case kind::webm_roll: {
    // FFmpeg's matrix is its reading of the roll, which mkvinfo shows.
    const auto maps = stream_maps(file, dir);
    const std::string seen = projection(file, dir);
    // mkvpropedit leaves a roll of 0 out, and with it the projection.
    const std::string want = "type 0 roll " + std::string(roll_for.at(stored_as));
    if (seen != want && !(stored_as == 1 && seen == "none")) {
      return ::testing::AssertionFailure() << "mkvinfo: " << seen << ", want " << want;
    }
    map2 m{};
    const auto found = one_map(maps, m);
    return found ? turns_upright(m, stored_as) : found;
  }
  default: {
    map2 m{};
    const auto found = one_map(stream_maps(file, dir), m);
    return found ? turns_upright(m, stored_as) : found;
  }
  }
}

// The viewer's picture of the file, in this renderer, and whether it is
// the upright picture: the pattern inside judged as the view tests judge
// it, and the edge.
::testing::AssertionResult shown_upright(const fs::path &file, const std::string &renderer,
                                         const fs::path &dir) {
  const std::string output = (dir / (file.filename().string() + "." + renderer + ".png")).string();
  const run_result r =
      run_viewer({"--renderer", renderer, file.string(), output}, (dir / "view.txt").string());
  if (r.status != 0) {
    return ::testing::AssertionFailure() << "the viewer failed: " << r.errors;
  }
  return orvane_kit::upright_picture(read_png(output));
}

// A sample's file name as a test name.
std::string test_name(const ::testing::TestParamInfo<sample> &info) {
  std::string name = info.param.name;
  for (char &c : name) {
    c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

class Sample : public ::testing::TestWithParam<sample> {};

TEST_P(Sample, SaysItsOrientation) {
  const fs::path dir = scratch();
  EXPECT_TRUE(says_upright(GetParam().k, kit_dir / GetParam().name, GetParam().value, dir));
}

TEST_P(Sample, IsShownUprightByTheViewer) {
  const fs::path dir = scratch();
  for (const char *renderer : {"gl", "cairo"}) {
    EXPECT_TRUE(shown_upright(kit_dir / GetParam().name, renderer, dir)) << renderer;
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, Sample, ::testing::ValuesIn(orvane_kit::samples()), test_name);

// The pictures beside the samples: each look, the picture laid out as that
// orientation stores it, look 1 upright with its edge as drawn.
TEST(KitPictures, AreTheUprightPictureAndItsLooks) {
  const image want = orvane_kit::upright();
  for (int value = 1; value <= 8; ++value) {
    EXPECT_EQ(read_png((kit_dir / ("look-" + std::to_string(value) + ".png")).string()).pixels,
              stored(want, value).pixels)
        << value;
  }
  EXPECT_TRUE(crisp_edges(want));
}

map2 transposed(const map2 &m) { return {m[0], m[2], m[1], m[3]}; } // a turn's or mirror's inverse

// The kit's table of wrong looks, each row's fault made with the maps
// themselves on the stored pictures: which look each file then shows.
struct fault {
  const char *what;
  map2 (*drawn)(const map2 &shows); // what the stack applies, for the map that shows N upright
  std::array<int, 9> looks;         // the look file N comes out as; index 0 unused
};

TEST(KitLooks, TheTableOfWrongLooksHolds) {
  static constexpr map2 flip_y{1, 0, 0, -1}, mirror{-1, 0, 0, 1};
  const fault faults[] = {
      {"right", [](const map2 &t) { return t; }, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"nothing turned it", [](const map2 &) { return identity; }, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"turned by the loader and again",
       [](const map2 &t) { return times(t, t); },
       {0, 1, 2, 3, 4, 5, 8, 7, 6}},
      {"the other reading",
       [](const map2 &t) { return transposed(t); },
       {0, 1, 1, 1, 1, 1, 3, 1, 3}},
      {"y the other way",
       [](const map2 &t) { return times(flip_y, times(t, flip_y)); },
       {0, 1, 1, 1, 1, 3, 3, 3, 3}},
      {"the mirror after the turn",
       [](const map2 &t) {
         // t is a turn, or a turn after the left-right mirror: t = r m.
         const bool mirrored = t[0] * t[3] - t[1] * t[2] < 0;
         return mirrored ? times(mirror, times(t, mirror)) : t;
       },
       {0, 1, 1, 1, 1, 3, 1, 3, 1}},
  };
  const image want = orvane_kit::upright();
  for (const fault &f : faults) {
    for (int value = 1; value <= 8; ++value) {
      const map2 shows =
          orvane_test::exif_display_matrix(exif_definitions.at(static_cast<std::size_t>(value)));
      const image shown = moved(stored(want, value), f.drawn(shows));
      EXPECT_EQ(look_of(shown), f.looks.at(static_cast<std::size_t>(value)))
          << f.what << ", file " << value;
    }
  }
  // Rows bottom first turn the upright picture top to bottom: file 1 shows
  // look 4.
  EXPECT_EQ(look_of(moved(want, flip_y)), 4);
}

// Controls: a file whose metadata says the wrong orientation, made with the
// kit's own makers, is caught both by its tools' reading and on the
// viewer's screen; so is a picture half a pixel or a pixel off.
struct mistagged {
  kind k;
  const char *extension;
  int stored_as, says;
};
class Mistagged : public ::testing::TestWithParam<mistagged> {};

TEST_P(Mistagged, IsCaught) {
  const fs::path dir = scratch();
  const mistagged m = GetParam();
  const fs::path file = dir / (std::string("mistagged") + m.extension);
  const image stored_picture = stored(orvane_kit::upright(), m.stored_as);
  write_stored(m.k, stored_picture, m.says, file.string());
  EXPECT_FALSE(says_upright(m.k, file, m.stored_as, dir));
  EXPECT_TRUE(says_upright(m.k, file, m.says, dir)) << "the control says what it was made to";
  EXPECT_FALSE(shown_upright(file, "gl", dir));
}

// What the control file is and what it wrongly says, as a test name.
std::string mistagged_name(const ::testing::TestParamInfo<mistagged> &info) {
  std::string extension = info.param.extension + 1;
  return extension + "_" + std::to_string(info.param.stored_as) + "_says_" +
         std::to_string(info.param.says) + (info.param.k == kind::message ? "_message" : "");
}

INSTANTIATE_TEST_SUITE_P(Kit, Mistagged,
                         ::testing::Values(mistagged{kind::jpeg, ".jpg", 6, 8},
                                           mistagged{kind::heic, ".heic", 5, 7},
                                           mistagged{kind::avif, ".avif", 2, 4},
                                           mistagged{kind::track_matrix, ".mp4", 8, 6},
                                           mistagged{kind::mov_matrix, ".mov", 7, 5},
                                           mistagged{kind::message, ".mp4", 3, 1},
                                           mistagged{kind::webm_roll, ".webm", 6, 8}),
                         mistagged_name);

// A video's picture comes back through YUV a few levels off: its look is
// found within a small tolerance, and only its own.
TEST(KitLooks, AreFoundALittleOff) {
  image off = orvane_kit::upright();
  for (std::size_t i = 0; i < off.pixels.size(); ++i) {
    off.pixels[i] =
        static_cast<std::uint8_t>(off.pixels[i] < 128 ? off.pixels[i] + 6 : off.pixels[i] - 6);
  }
  EXPECT_EQ(look_of(off), 0);
  EXPECT_EQ(look_of(off, 8), 1);
  EXPECT_EQ(look_of(off, 4), 0);
  EXPECT_EQ(look_of(stored(off, 6), 8), 6);
}

TEST(KitEdges, HalfAPixelOrAPixelOffIsCaught) {
  const image want = orvane_kit::upright();
  // Half a pixel to the right, as linear filtering draws it: each pixel
  // the mean of itself and its left neighbour.
  image half = want;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 1; x < want.width; ++x) {
      for (std::size_t c = 0; c < 3; ++c) {
        half.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(want.width) +
                     static_cast<std::size_t>(x)) *
                        3 +
                    c] = static_cast<std::uint8_t>((want.at(x, y)[c] + want.at(x - 1, y)[c]) / 2);
      }
    }
  }
  EXPECT_FALSE(crisp_edges(half));
  // A whole pixel down: the top row repeated.
  image whole_pixel = want;
  const auto row = static_cast<std::ptrdiff_t>(want.width) * 3;
  std::copy(want.pixels.begin(), want.pixels.end() - row, whole_pixel.pixels.begin() + row);
  EXPECT_FALSE(crisp_edges(whole_pixel));
}

} // namespace
