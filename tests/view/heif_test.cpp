// orvane-view on HEIC and AVIF photos: the pattern stored in each
// orientation, with the irot and imir properties that ask for it, comes out
// upright with either renderer, as libheif's own decode (heif-convert)
// shows it; the other reading of imir, exchanged pairs and a reader that
// applies the EXIF orientation as well are caught; bad files are refused.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "docs/vocabulary_table.hpp"
#include "heif.hpp"
#include "photo.hpp"
#include "scratch.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

// The guide's HEIF column gives these first, as the ones its tests write.
TEST(HeifProperties, AreTheGuidesFirstSpellings) {
  const auto cells =
      orvane_vocabulary::column_by_value(orvane_vocabulary::vocabulary_table(), "HEIF irot, imir");
  ASSERT_EQ(cells.size(), 8U) << "no HEIF column in the guide's vocabulary table";
  for (int value = 1; value <= 8; ++value) {
    std::string spelling;
    for (const heif_property &p : transforms_for[value]) {
      spelling += (spelling.empty() ? "" : ", ") + p.type + " " + std::to_string(p.value);
    }
    EXPECT_EQ(spelling.empty() ? "none" : spelling,
              orvane_vocabulary::spellings(cells.at(value)).front())
        << "orientation " << value;
  }
}

// The other reading of imir: 0 taken as the mirror about a vertical axis,
// left and right exchanged, and 1 top and bottom. A file written by it for
// a value is what that reading shows of the right file.
std::vector<heif_property> other_imir_reading(std::vector<heif_property> transforms) {
  for (heif_property &p : transforms) {
    if (p.type == "imir") {
      p.value ^= 1;
    }
  }
  return transforms;
}

struct fixture {
  fs::path dir;
  std::string file;
};
fixture write_heif(const fs::path &dir, bool avif, int stored_as,
                   const std::vector<heif_property> &transforms, int exif) {
  const std::string file = dir / (avif ? "photo.avif" : "photo.heic");
  write_file(file, heif_file(stored(landscape.upright(), stored_as), avif, transforms, exif));
  return {dir, file};
}

// The output of the viewer with 'renderer', or of heif-convert.
struct shown {
  run_result run;
  image output;
};
shown show(const fixture &f, const std::string &renderer) {
  const std::string output = f.dir / ("shown-" + renderer + ".png");
  const std::string errors = f.dir / ("errors-" + renderer + ".txt");
  shown s{renderer == "heif-convert" ? run_program({ORVANE_HEIF_CONVERT, f.file, output}, errors)
                                     : run_viewer({"--renderer", renderer, f.file, output}, errors),
          {}};
  if (s.run.status == 0) {
    s.output = read_png(output);
  }
  return s;
}

// The upright pattern, landscape, in every checked block.
void expect_upright(const shown &s, const std::string &who) {
  ASSERT_EQ(s.run.status, 0) << who << ": " << s.run.errors;
  ASSERT_EQ(s.output.width, landscape.width) << who;
  ASSERT_EQ(s.output.height, landscape.height) << who;
  const comparison result = compare(s.output, landscape, whole(landscape));
  EXPECT_GT(result.checked, result.blocks / 2) << who;
  EXPECT_EQ(result.mismatched, 0) << who << ":" << result.first_mismatches;
}

// Shown, but not upright: a control's outcome. Pixels only, never a tag.
void expect_not_upright(const shown &s, const std::string &who) {
  ASSERT_EQ(s.run.status, 0) << who << ": " << s.run.errors;
  if (s.output.width != landscape.width || s.output.height != landscape.height) {
    return; // portrait where the picture is landscape
  }
  const comparison result = compare(s.output, landscape, whole(landscape));
  EXPECT_GT(result.checked, result.blocks / 2) << who;
  EXPECT_GT(result.mismatched, result.checked / 4) << who;
}

struct heif_case {
  bool avif;
  int orientation;
};
void PrintTo(const heif_case &c, std::ostream *out) {
  *out << (c.avif ? "AVIF" : "HEIC") << ", orientation " << c.orientation;
}
std::string case_name(const heif_case &c) {
  return std::string(c.avif ? "avif" : "heic") + std::to_string(c.orientation);
}
std::vector<heif_case> every_orientation() {
  std::vector<heif_case> cases;
  for (bool avif : {false, true}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      cases.push_back({avif, orientation});
    }
  }
  return cases;
}

// Whether a PNG has an eXIf chunk (libpng's simplified reader skips it).
bool png_has_exif(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 24 |
                        static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
                        static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
                        static_cast<unsigned char>(bytes[at + 3]);
    if (bytes.compare(at + 4, 4, "eXIf") == 0) {
      return true;
    }
    at += 12 + length;
  }
  return false;
}

// An EXIF orientation that disagrees with the properties, in every other
// fixture: the viewer must not apply it. heif-convert's output is
// compared in its pixels, never its tag, which it copies from the EXIF.
int disagreeing_exif(int orientation) { return orientation % 2 == 0 ? orientation % 8 + 1 : -1; }

class HeifUpright : public ::testing::TestWithParam<heif_case> {};

TEST_P(HeifUpright, AsLibheifShowsIt) {
  const heif_case c = GetParam();
  const fixture f = write_heif(scratch(), c.avif, c.orientation, transforms_for[c.orientation],
                               disagreeing_exif(c.orientation));
  for (const char *who : {"gl", "cairo", "heif-convert"}) {
    const shown s = show(f, who);
    expect_upright(s, who);
    if (std::string(who) != "heif-convert") {
      EXPECT_EQ(s.run.errors, "") << who;
    }
  }
  // The trap in heif-convert's output: the file's EXIF block is copied into
  // the PNG, its orientation with it, although the pixels are turned.
  EXPECT_EQ(png_has_exif(f.dir / "shown-heif-convert.png"), disagreeing_exif(c.orientation) > 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, HeifUpright, ::testing::ValuesIn(every_orientation()),
                         [](const auto &test) { return case_name(test.param); });

// The other reading of imir, on the four orientations that mirror: what it
// shows of the right file is not upright, for the viewer nor for libheif.
class OtherImirReading : public ::testing::TestWithParam<heif_case> {};

TEST_P(OtherImirReading, IsCaught) {
  const heif_case c = GetParam();
  const fixture f = write_heif(scratch(), c.avif, c.orientation,
                               other_imir_reading(transforms_for[c.orientation]), -1);
  for (const char *who : {"gl", "cairo", "heif-convert"}) {
    expect_not_upright(show(f, who), who);
  }
}

INSTANTIATE_TEST_SUITE_P(TwoFourFiveSeven, OtherImirReading,
                         ::testing::Values(heif_case{false, 2}, heif_case{false, 4},
                                           heif_case{false, 5}, heif_case{false, 7},
                                           heif_case{true, 2}, heif_case{true, 4},
                                           heif_case{true, 5}, heif_case{true, 7}),
                         [](const auto &test) { return case_name(test.param); });

// 6 and 8, 5 and 7 exchanged: stored as one, the properties of the other,
// which is what a reader with the pair exchanged shows of the right file.
struct swap_case {
  bool avif;
  int stored_as;
  int properties_of;
};
void PrintTo(const swap_case &c, std::ostream *out) {
  *out << (c.avif ? "AVIF" : "HEIC") << ", stored as " << c.stored_as << ", properties of "
       << c.properties_of;
}

class HeifSwapped : public ::testing::TestWithParam<swap_case> {};

TEST_P(HeifSwapped, IsCaught) {
  const swap_case c = GetParam();
  const fixture f = write_heif(scratch(), c.avif, c.stored_as, transforms_for[c.properties_of], -1);
  for (const char *who : {"gl", "cairo"}) {
    expect_not_upright(show(f, who), who);
  }
}

std::vector<swap_case> swap_cases() {
  std::vector<swap_case> cases;
  for (bool avif : {false, true}) {
    for (const auto &[a, b] : {std::pair{6, 8}, {8, 6}, {5, 7}, {7, 5}}) {
      cases.push_back({avif, a, b});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SixAndEightFiveAndSeven, HeifSwapped, ::testing::ValuesIn(swap_cases()),
                         [](const auto &test) {
                           return std::string(test.param.avif ? "avif" : "heic") + "_stored" +
                                  std::to_string(test.param.stored_as) + "_as" +
                                  std::to_string(test.param.properties_of);
                         });

// A reader that applies the EXIF orientation too: libheif's decode, turned
// already, as heif-convert writes it into a JPEG with the EXIF orientation
// copied, then shown by the viewer, which applies a JPEG's tag. For every
// orientation but 1 the photo is turned twice, whether the EXIF agrees
// with the properties (as a phone writes it) or not.
class ExifAppliedToo : public ::testing::TestWithParam<heif_case> {};

TEST_P(ExifAppliedToo, IsCaught) {
  const heif_case c = GetParam();
  for (const int exif : {c.orientation, c.orientation % 8 + 1}) {
    const fs::path dir = scratch("_exif" + std::to_string(exif));
    const fixture f = write_heif(dir, c.avif, c.orientation, transforms_for[c.orientation], exif);
    const std::string converted = dir / "converted.jpg";
    const run_result r =
        run_program({ORVANE_HEIF_CONVERT, "-q", "95", f.file, converted}, dir / "convert.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
    const fixture jpeg_fixture{dir, converted};
    if (exif == 1) {
      continue; // applied twice, 1 is still upright
    }
    for (const char *who : {"gl", "cairo"}) {
      expect_not_upright(show(jpeg_fixture, who),
                         std::string(who) + ", EXIF " + std::to_string(exif));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, ExifAppliedToo, ::testing::ValuesIn(every_orientation()),
                         [](const auto &test) { return case_name(test.param); });

// libheif's own encoder, given the orientation in its encoding options:
// it lists irot and imir before ispe, and writes ispe at the turned size,
// so heif_image_handle_get_ispe_width and _height give the turned size,
// not the stored one that the decode with ignore_transformations gives.
// The viewer trusts the decoded image's size, and shows such a file
// upright, as heif-convert does.
class LibheifsEncoder : public ::testing::TestWithParam<heif_case> {};

TEST_P(LibheifsEncoder, TurnedIspeShownUpright) {
  const heif_case c = GetParam();
  const image picture = stored(landscape.upright(), c.orientation);
  const auto bytes = heif_file_by_libheif(picture, c.avif, c.orientation);
  const heif_sizes sizes = sizes_by_libheif(bytes);
  EXPECT_EQ(sizes.stored_width, picture.width);
  EXPECT_EQ(sizes.stored_height, picture.height);
  EXPECT_EQ(sizes.handle_width, landscape.width);
  EXPECT_EQ(sizes.handle_height, landscape.height);
  // The turned size in ispe, for the quarter turns the other way round
  // from the stored one.
  EXPECT_EQ(sizes.ispe_width, landscape.width);
  EXPECT_EQ(sizes.ispe_height, landscape.height);
  if (c.orientation >= 5) {
    EXPECT_NE(sizes.ispe_width, sizes.stored_width);
  }
  const std::vector<std::string> listed = primary_associations(bytes);
  const auto ispe = std::find(listed.begin(), listed.end(), "ispe");
  ASSERT_NE(ispe, listed.end());
  std::string spelling;
  for (auto at = listed.begin(); at != listed.end(); ++at) {
    if (at->rfind("irot ", 0) == 0 || at->rfind("imir ", 0) == 0) {
      spelling += (spelling.empty() ? "" : ", ") + *at;
      EXPECT_LT(at, ispe) << *at << " after ispe";
    }
  }
  // One of the spellings the guide's HEIF column gives for the value.
  const auto cells =
      orvane_vocabulary::column_by_value(orvane_vocabulary::vocabulary_table(), "HEIF irot, imir");
  ASSERT_EQ(cells.size(), 8U) << "no HEIF column in the guide's vocabulary table";
  const auto spellings = orvane_vocabulary::spellings(cells.at(c.orientation));
  EXPECT_NE(std::find(spellings.begin(), spellings.end(), spelling.empty() ? "none" : spelling),
            spellings.end())
      << "libheif writes " << spelling << ", the guide gives " << cells.at(c.orientation);
  // As the guide names them.
  if (c.orientation == 5 || c.orientation == 7) {
    EXPECT_EQ(spelling, c.orientation == 5 ? "irot 3, imir 1" : "irot 3, imir 0");
  }

  const fs::path dir = scratch();
  const fixture f{dir, dir / (c.avif ? "photo.avif" : "photo.heic")};
  write_file(f.file, bytes);
  for (const char *who : {"gl", "cairo", "heif-convert"}) {
    expect_upright(show(f, who), who);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, LibheifsEncoder,
                         ::testing::ValuesIn(every_orientation()),
                         [](const auto &test) { return case_name(test.param); });

// Bad files: a one-line reason, exit 1, and no OUTPUT.
struct bad_heif_case {
  const char *name;
  const char *message;
};
void PrintTo(const bad_heif_case &c, std::ostream *out) { *out << c.name; }

class BadHeif : public ::testing::TestWithParam<bad_heif_case> {};

TEST_P(BadHeif, IsRefusedInOneLine) {
  const bad_heif_case &c = GetParam();
  for (bool avif : {false, true}) {
    const fs::path dir = scratch(avif ? "_avif" : "_heic");
    const std::string name = c.name;
    auto bytes = heif_file(stored(landscape.upright(), 6), avif,
                           name == "irot_not_allowed" ? std::vector<heif_property>{{"irot", 7}}
                           : name == "clean_aperture" ? std::vector<heif_property>{{"clap", 0}}
                                                      : transforms_for[6],
                           6);
    if (name == "truncated") {
      bytes.resize(bytes.size() * 3 / 4);
    } else if (name == "no_primary_image") {
      const std::size_t at = heif_box_at(bytes, "pitm");
      std::copy_n("free", 4, bytes.begin() + static_cast<long>(at + 4));
    } else if (name == "over_the_limit") {
      // The stored width in ispe (a full box: version and flags, width,
      // height), made 9000: refused before anything is decoded.
      const auto at = static_cast<long>(heif_box_at(bytes, "ispe") + 12);
      const std::uint8_t width[4] = {0, 0, 0x23, 0x28};
      std::copy_n(width, 4, bytes.begin() + at);
    }
    const std::string input = dir / "photo.heic", output = dir / "shown.png";
    write_file(input, bytes);
    const run_result r = run_viewer({input, output}, dir / "errors.txt");
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_EQ(r.errors.rfind("orvane-view: " + input + ": ", 0), 0U) << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_FALSE(fs::exists(output));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir)) {
      ++files;
    }
    EXPECT_EQ(files, 2U) << "more than the photo and errors.txt in " << dir;
  }
}

INSTANTIATE_TEST_SUITE_P(
    OneEach, BadHeif,
    ::testing::Values(bad_heif_case{"truncated", "not a readable HEIF: "},
                      bad_heif_case{"no_primary_image", "not a readable HEIF: "},
                      bad_heif_case{"irot_not_allowed", "irot 7: "},
                      bad_heif_case{"clean_aperture", "a clean aperture (clap) is not shown"},
                      bad_heif_case{"over_the_limit", "9000x160 is larger than 8192x8192"}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
