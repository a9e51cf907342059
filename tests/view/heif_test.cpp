// orvane-view on HEIC and AVIF photos: the pattern stored in each
// orientation, with the irot and imir properties that ask for it, comes out
// upright with either renderer, as libheif's own decode (heif-convert)
// shows it; the other reading of imir, exchanged pairs and a reader that
// applies the EXIF orientation as well are caught; bad files are refused.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <libheif/heif.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "docs/vocabulary_table.hpp"
#include "heif.hpp"
#include "hostile_heif.hpp"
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
                   const std::vector<heif_property> &transforms, int exif,
                   const heif_layout &layout = {}) {
  const std::string file = dir / (avif ? "photo.avif" : "photo.heic");
  write_file(file,
             heif_file(stored(landscape.upright(), stored_as), avif, transforms, exif, layout));
  return {dir, file};
}

// The output of the viewer with 'renderer', or of heif-convert.
struct shown {
  run_result run;
  image output;
};
shown show(const fixture &f, const std::string &renderer,
           const std::vector<std::string> &options = {}) {
  const std::string output = f.dir / ("shown-" + renderer + ".png");
  const std::string errors = f.dir / ("errors-" + renderer + ".txt");
  std::vector<std::string> arguments{"--renderer", renderer};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {f.file, output});
  shown s{renderer == "heif-convert" ? run_program({ORVANE_HEIF_CONVERT, f.file, output}, errors)
                                     : run_viewer(arguments, errors),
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

// The largest difference in any channel of any pixel between two pictures
// of one size: the viewer's and heif-convert's outputs come from the same
// decode, so a pixel's shift shows at every cell edge.
int largest_difference(const image &a, const image &b) {
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    most = std::max(most, std::abs(a.pixels[i] - b.pixels[i]));
  }
  return most;
}
constexpr int same_decode = 8;

// Whether two outputs agree as two renderings of one decode do: the same
// size, and no channel of any pixel more than same_decode apart.
bool agree(const image &a, const image &b) {
  return a.width == b.width && a.height == b.height && largest_difference(a, b) <= same_decode;
}

// 'f' shown upright by heif-convert and, with no message, by the viewer with
// either renderer, pixel for pixel as heif-convert shows it.
void expect_upright_as_heif_convert(const fixture &f) {
  const shown converted = show(f, "heif-convert");
  expect_upright(converted, "heif-convert");
  for (const char *who : {"gl", "cairo"}) {
    const shown s = show(f, who);
    expect_upright(s, who);
    EXPECT_EQ(s.run.errors, "") << who;
    EXPECT_TRUE(agree(s.output, converted.output))
        << who << ": " << largest_difference(s.output, converted.output) << " apart";
  }
}

// Photos as phones and other writers lay them out, each shown upright by
// the viewer with either renderer and by heif-convert, pixel for pixel.
struct layout_case {
  const char *name;
  bool avif;
  int stored_as;
  heif_layout layout;
  // ftyp's major brand made mif1 (a still image of any coding); and the
  // compatible brand that names the coding (heic or avif) made mif1 too.
  bool mif1 = false;
  bool mif1_only = false;
  // The compatible brand mif1 made miaf: mif1 only as the major brand.
  bool mif1_major_only = false;
};
void PrintTo(const layout_case &c, std::ostream *out) { *out << c.name; }

// ftyp's brands: the major brand at 8, then the minor version, then the
// compatible brands to the box's end.
void make_brands_mif1(std::vector<std::uint8_t> &bytes, bool compatible_too, bool major_only) {
  ASSERT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
  std::copy_n("mif1", 4, bytes.begin() + 8);
  const std::size_t end = static_cast<std::size_t>(bytes[2]) << 8 | bytes[3];
  for (std::size_t at = 16; (compatible_too || major_only) && at + 4 <= end; at += 4) {
    const std::string brand(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(at + 4));
    if (compatible_too && (brand == "heic" || brand == "avif")) {
      std::copy_n("mif1", 4, bytes.begin() + static_cast<long>(at));
    }
    if (major_only && brand == "mif1") {
      std::copy_n("miaf", 4, bytes.begin() + static_cast<long>(at));
    }
  }
}

class AsPhonesWriteThem : public ::testing::TestWithParam<layout_case> {};

TEST_P(AsPhonesWriteThem, IsShownUpright) {
  const layout_case &c = GetParam();
  const fs::path dir = scratch();
  const fixture f{dir, dir / (c.avif ? "photo.avif" : "photo.heic")};
  auto bytes = heif_file(stored(landscape.upright(), c.stored_as), c.avif,
                         transforms_for[c.stored_as], -1, c.layout);
  if (c.mif1) {
    make_brands_mif1(bytes, c.mif1_only, c.mif1_major_only);
    const int size = static_cast<int>(bytes.size());
    // What libheif 1.15 says of it: not sure, whether or not a compatible
    // brand names the coding.
    EXPECT_EQ(heif_check_filetype(bytes.data(), size), heif_filetype_maybe);
    EXPECT_EQ(heif_has_compatible_brand(bytes.data(), size, c.avif ? "avif" : "heic"),
              c.mif1_only ? 0 : 1);
    EXPECT_EQ(heif_has_compatible_brand(bytes.data(), size, "mif1"), c.mif1_major_only ? 0 : 1);
  }
  write_file(f.file, bytes);
  expect_upright_as_heif_convert(f);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AsPhonesWriteThem,
    ::testing::Values(layout_case{"mif1_heic", false, 6, {}, true},
                      layout_case{"mif1_avif", true, 8, {}, true},
                      layout_case{"mif1_only_heic", false, 6, {}, true, true},
                      layout_case{"mif1_only_avif", true, 5, {}, true, true},
                      layout_case{"mif1_major_only_heic", false, 8, {}, true, false, true},
                      layout_case{"mif1_major_only_avif", true, 6, {}, true, false, true},
                      // libheif lists irot and imir last; these list them first.
                      layout_case{"transforms_first_heic", false, 5, {false, true, false}},
                      layout_case{"transforms_first_avif", true, 6, {false, true, false}},
                      layout_case{"wide_indices_heic", false, 7, {false, false, true}},
                      layout_case{"wide_indices_avif", true, 6, {false, false, true}},
                      layout_case{"alpha_heic", false, 6, {true, false, false}},
                      layout_case{"alpha_avif", true, 8, {true, false, false}},
                      layout_case{"alpha_turned_half_avif", true, 3, {true, false, false}}),
    [](const auto &test) { return std::string(test.param.name); });

// Files whose irot and imir libheif's own encoder wrote, in its order and
// with its ispe (the turned size, for a quarter turn): upright too.
class LibheifWritten : public ::testing::TestWithParam<heif_case> {};

TEST_P(LibheifWritten, IsShownUpright) {
  const heif_case c = GetParam();
  heif_layout layout;
  layout.libheif_orientation = c.orientation;
  const fixture f = write_heif(scratch(), c.avif, c.orientation, {}, -1, layout);
  expect_upright_as_heif_convert(f);
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, LibheifWritten, ::testing::ValuesIn(every_orientation()),
                         [](const auto &test) { return case_name(test.param); });

// Clean apertures: a crop, in its place among irot and imir. A clap is given
// on the picture as the properties listed before it have left it, so the
// same crop of the upright picture takes other numbers in each place.
struct crop_case {
  const char *name;
  pattern upright;
  int stored_as;
  std::vector<heif_property> transforms;
  rectangle shown; // the part of the upright pattern shown
};
void PrintTo(const crop_case &c, std::ostream *out) { *out << c.name; }

heif_property clap(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
                   std::int32_t offset_denominator = 1) {
  return {"clap", 0, {width, 1, height, 1, x, offset_denominator, y, offset_denominator}};
}

// On the 160x96 pattern (cells of 16): the square 48x48 moved 24 to the
// left of the centre, given on the upright picture (after irot 3) and on
// the stored one (before it), lands in two places.
const crop_case crop_cases[] = {
    {"changes_nothing", landscape, 6, {clap(96, 160, 0, 0), {"irot", 3}}, {0, 0, 160, 96}},
    {"after_irot", landscape, 6, {{"irot", 3}, clap(48, 48, -24, 0)}, {32, 24, 80, 72}},
    {"before_irot", landscape, 6, {clap(48, 48, -24, 0), {"irot", 3}}, {56, 0, 104, 48}},
    {"after_imir", landscape, 2, {{"imir", 1}, clap(80, 96, -40, 0)}, {0, 0, 80, 96}},
    {"before_imir", landscape, 2, {clap(80, 96, -40, 0), {"imir", 1}}, {80, 0, 160, 96}},
    // The transpose (5) three ways, the crop first, between and last: the
    // same part of the upright picture each time.
    {"transpose_crop_first",
     landscape,
     5,
     {clap(32, 48, -16, 24), {"irot", 1}, {"imir", 0}},
     {80, 16, 128, 48}},
    {"transpose_crop_between",
     landscape,
     5,
     {{"irot", 1}, clap(48, 32, 24, 16), {"imir", 0}},
     {80, 16, 128, 48}},
    {"transpose_crop_last",
     landscape,
     5,
     {{"irot", 1}, {"imir", 0}, clap(48, 32, 24, -16)},
     {80, 16, 128, 48}},
    // libheif 1.16 and later write this for every HEVC picture of odd size:
    // the coded 1002x752 cut to 1001x751, the offsets -1/2, listed before
    // the turn. Stored as 6, the turn moves the cut column and row to the
    // upright picture's left and bottom.
    {"odd_size", {1002, 752, 16}, 1, {clap(1001, 751, -1, -1, 2)}, {0, 0, 1001, 751}},
    // The same cut with no offset, and crops whose edges are not whole
    // pixels, placed as heif-convert places them: the size rounded, the
    // first column rounded down, the first row to the nearest.
    {"odd_size_centred", {1002, 752, 16}, 1, {clap(1001, 751, 0, 0)}, {0, 1, 1001, 752}},
    {"half_pixel_edges", landscape, 1, {clap(157, 93, 0, 0)}, {1, 2, 158, 95}},
    {"fractional_size",
     landscape,
     1,
     {{"clap", 0, {1586, 10, 934, 10, 0, 1, 0, 1}}},
     {0, 1, 159, 94}},
    {"odd_size_turned",
     {1002, 752, 16},
     6,
     {clap(751, 1001, -1, -1, 2), {"irot", 3}},
     {1, 0, 1002, 751}},
};

class CleanAperture : public ::testing::TestWithParam<crop_case> {};

TEST_P(CleanAperture, CropsInItsPlace) {
  const crop_case &c = GetParam();
  for (bool avif : {false, true}) {
    const fs::path dir = scratch(avif ? "_avif" : "_heic");
    const fixture f{dir, dir / (avif ? "photo.avif" : "photo.heic")};
    write_file(f.file, heif_file(stored(c.upright.upright(), c.stored_as), avif, c.transforms, -1));
    const int width = static_cast<int>(c.shown.right - c.shown.left),
              height = static_cast<int>(c.shown.bottom - c.shown.top);
    const geometry g{{0, 0, static_cast<double>(width), static_cast<double>(height)}, c.shown};
    const shown converted = show(f, "heif-convert");
    for (const char *who : {"heif-convert", "gl", "cairo"}) {
      const shown s = std::string(who) == "heif-convert" ? converted : show(f, who);
      ASSERT_EQ(s.run.status, 0) << who << ": " << s.run.errors;
      ASSERT_EQ(s.output.width, width) << who;
      ASSERT_EQ(s.output.height, height) << who;
      const comparison result = compare(s.output, c.upright, g);
      EXPECT_GT(result.checked, result.blocks / 4) << who;
      EXPECT_EQ(result.mismatched, 0) << who << ":" << result.first_mismatches;
      EXPECT_TRUE(agree(s.output, converted.output))
          << who << ": " << largest_difference(s.output, converted.output) << " apart";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Crops, CleanAperture, ::testing::ValuesIn(crop_cases),
                         [](const auto &test) { return std::string(test.param.name); });

// The control: the crop given after irot shown where the crop given before
// it lands, and the other way round, is not what the viewer shows. Both are
// 48x48, so only the pixels can tell.
TEST(CleanAperture, InTheOtherPlaceIsCaught) {
  for (const auto &[one, other] : {std::pair{1, 2}, {2, 1}}) {
    const crop_case &c = crop_cases[one];
    const fs::path dir = scratch(std::to_string(one));
    const fixture f{dir, dir / "photo.heic"};
    write_file(f.file,
               heif_file(stored(c.upright.upright(), c.stored_as), false, c.transforms, -1));
    const geometry g{{0, 0, 48, 48}, crop_cases[other].shown};
    for (const char *who : {"gl", "cairo", "heif-convert"}) {
      const shown s = show(f, who);
      ASSERT_EQ(s.run.status, 0) << who << ": " << s.run.errors;
      const comparison result = compare(s.output, c.upright, g);
      EXPECT_GT(result.checked, result.blocks / 4) << who;
      EXPECT_GT(result.mismatched, result.checked / 4) << c.name << ", " << who;
    }
  }
}

// A 108 MP phone photo, 12000x9000, stored as 6 and turned by irot 3: shown
// upright by each renderer, into a tenth of its size so that the PNG is
// small; its large cells compress it to some hundred kilobytes.
class LargePhoto : public ::testing::TestWithParam<const char *> {};

TEST_P(LargePhoto, IsShownUpright) {
  if (ORVANE_VIEW_EMULATED) {
    // Four minutes under qemu, most of it in encoding the fixture; the
    // size limit is the same code on every target.
    GTEST_SKIP() << "left out under the emulator (docs/testing.md)";
  }
  const pattern large{12000, 9000, 1500};
  const fs::path dir = scratch();
  const fixture f{dir, dir / "photo.heic"};
  write_file(f.file, heif_file(stored(large.upright(), 6), false, transforms_for[6], -1));
  const shown s = show(f, GetParam(), {"--target", "1200x900"});
  ASSERT_EQ(s.run.status, 0) << s.run.errors;
  ASSERT_EQ(s.output.width, 1200);
  ASSERT_EQ(s.output.height, 900);
  const comparison result = compare(s.output, large, {{0, 0, 1200, 900}, {0, 0, 12000, 9000}});
  EXPECT_GT(result.checked, result.blocks / 2);
  EXPECT_EQ(result.mismatched, 0) << result.first_mismatches;
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, LargePhoto, ::testing::Values("gl", "cairo"),
                         [](const auto &test) { return std::string(test.param); });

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
    const std::vector<heif_property> transforms =
        name == "irot_not_allowed"   ? std::vector<heif_property>{{"irot", 7}}
        : name == "imir_not_allowed" ? std::vector<heif_property>{{"imir", 2}}
        : name == "clap_outside"
            ? std::vector<heif_property>{{"irot", 3}, {"clap", 0, {161, 1, 96, 1, 0, 1, 0, 1}}}
        : name == "clap_no_denominator"
            ? std::vector<heif_property>{{"clap", 0, {96, 1, 160, 1, 0, -1, 0, 1}}}
        : name == "clap_outside_right"
            ? std::vector<heif_property>{{"irot", 3}, clap(80, 96, 41, 0)}
        : name == "clap_outside_bottom"
            ? std::vector<heif_property>{{"irot", 3}, clap(160, 48, 0, 25)}
        : name == "ispe_exchanged_after_half_turn" ? std::vector<heif_property>{{"irot", 2}}
        : name == "ispe_exchanged_after_mirror"    ? std::vector<heif_property>{{"imir", 1}}
                                                   : transforms_for[6];
    auto bytes = heif_file(stored(landscape.upright(), 6), avif, transforms, 6);
    if (name == "truncated") {
      bytes.resize(bytes.size() * 3 / 4);
    } else if (name == "no_primary_image") {
      const std::size_t at = heif_box_at(bytes, "pitm");
      std::copy_n("free", 4, bytes.begin() + static_cast<long>(at + 4));
    } else if (name == "over_the_limit" || name == "over_the_limit_in_height" ||
               name == "at_the_limit") {
      // The stored width or height in ispe (a full box: version and flags,
      // width, height) made 16385, one over the limit: refused before
      // anything is decoded. At the limit, 16384 by 16384, it is decoded,
      // and its size is then found false.
      const auto at = static_cast<long>(heif_box_at(bytes, "ispe") + 12);
      const std::uint8_t over[4] = {0, 0, 0x40, 0x01}, limit[4] = {0, 0, 0x40, 0x00};
      if (name == "at_the_limit") {
        std::copy_n(limit, 4, bytes.begin() + at);
        std::copy_n(limit, 4, bytes.begin() + at + 4);
        // Padded to hold as many pixels (1024 a byte), not to be refused
        // as a picture far larger than its file.
        bytes = heif_padded(bytes, std::size_t{16384} * 16384 / 1024);
      } else {
        std::copy_n(over, 4, bytes.begin() + at + (name == "over_the_limit" ? 0 : 4));
      }
    } else if (name.rfind("ispe_exchanged", 0) == 0) {
      // The stored 96x160 given as 160x96, which only a quarter turn may
      // excuse (libheif's encoder writes it so).
      const auto at = static_cast<long>(heif_box_at(bytes, "ispe") + 12);
      std::rotate(bytes.begin() + at, bytes.begin() + at + 4, bytes.begin() + at + 8);
    } else if (name == "no_size") {
      // ispe renamed: the primary image has no size.
      const std::size_t at = heif_box_at(bytes, "ispe");
      std::copy_n("free", 4, bytes.begin() + static_cast<long>(at + 4));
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
                      bad_heif_case{"irot_not_allowed", "irot 7: its reserved bits must be 0"},
                      bad_heif_case{"imir_not_allowed", "imir 2: its reserved bits must be 0"},
                      // Its left edge half a pixel outside the upright picture.
                      bad_heif_case{"clap_outside", "clean aperture (clap) of 161x96 from "
                                                    "(-0.5, 0) does not lie within the 160x96 "
                                                    "picture"},
                      // libheif refuses it itself, with a reason of its own.
                      bad_heif_case{"clap_no_denominator", "not a readable HEIF: "},
                      bad_heif_case{"over_the_limit",
                                    "16385x160 is larger than 16384x16384, the largest texture "
                                    "of the GL renderer (llvmpipe)"},
                      bad_heif_case{"over_the_limit_in_height",
                                    "96x16385 is larger than 16384x16384, the largest texture "
                                    "of the GL renderer (llvmpipe)"},
                      bad_heif_case{"at_the_limit", "decoded 96x160, but the file says "
                                                    "16384x16384"},
                      bad_heif_case{"no_size", "the primary image has no size: no image spatial "
                                               "extents (ispe) property"}),
    [](const auto &test) { return std::string(test.param.name); });

// The edges of the checks: a crop one column or one row outside, on the
// side the other case does not reach; and ispe's width and height
// exchanged, which only a quarter turn excuses.
INSTANTIATE_TEST_SUITE_P(
    Edges, BadHeif,
    ::testing::Values(
        bad_heif_case{"clap_outside_right", "clean aperture (clap) of 80x96 from "
                                            "(81, 0) does not lie within the "
                                            "160x96 picture"},
        bad_heif_case{"clap_outside_bottom", "clean aperture (clap) of 160x48 "
                                             "from (0, 49) does not lie within "
                                             "the 160x96 picture"},
        bad_heif_case{"ispe_exchanged_after_half_turn", "decoded 96x160, but the file says 160x96"},
        bad_heif_case{"ispe_exchanged_after_mirror", "decoded 96x160, but the file says 160x96"}),
    [](const auto &test) { return std::string(test.param.name); });

// A grid without ispe: libheif's encoder wraps a HEVC picture of odd size
// in a grid of one tile, whose own data gives the output size, and the
// grid's ispe association is taken out. libheif gives its size as 0x0,
// but composes the tiles at the grid's size; the viewer shows it upright
// at that size, as heif-convert does, turned or not.
class GridWithoutIspe : public ::testing::TestWithParam<int> {};

TEST_P(GridWithoutIspe, IsShownAtTheGridsSize) {
  const int stored_as = GetParam();
  const pattern odd{161, 97, 16};
  const image picture = stored(odd.upright(), stored_as);
  auto bytes = heif_file(picture, false, transforms_for[stored_as], -1);
  const std::string grid = "grid";
  ASSERT_NE(std::search(bytes.begin(), bytes.end(), grid.begin(), grid.end()), bytes.end())
      << "libheif wrote no grid for a picture of odd size";
  drop_primary_associations(bytes, "ispe");
  const std::vector<std::string> listed = primary_associations(bytes);
  ASSERT_EQ(std::find(listed.begin(), listed.end(), "ispe"), listed.end());
  const heif_sizes sizes = sizes_by_libheif(bytes);
  EXPECT_EQ(sizes.ispe_width, 0);
  EXPECT_EQ(sizes.ispe_height, 0);
  EXPECT_EQ(sizes.stored_width, picture.width);
  EXPECT_EQ(sizes.stored_height, picture.height);

  const fs::path dir = scratch();
  const fixture f{dir, dir / "photo.heic"};
  write_file(f.file, bytes);
  const shown converted = show(f, "heif-convert");
  for (const char *who : {"heif-convert", "gl", "cairo"}) {
    const shown s = std::string(who) == "heif-convert" ? converted : show(f, who);
    ASSERT_EQ(s.run.status, 0) << who << ": " << s.run.errors;
    ASSERT_EQ(s.output.width, odd.width) << who;
    ASSERT_EQ(s.output.height, odd.height) << who;
    const comparison result = compare(s.output, odd, whole(odd));
    EXPECT_GT(result.checked, result.blocks / 2) << who;
    EXPECT_EQ(result.mismatched, 0) << who << ":" << result.first_mismatches;
    if (std::string(who) != "heif-convert") {
      EXPECT_EQ(s.run.errors, "") << who;
      EXPECT_TRUE(agree(s.output, converted.output))
          << who << ": " << largest_difference(s.output, converted.output) << " apart";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StoredAs, GridWithoutIspe, ::testing::Values(1, 6),
                         [](const auto &test) { return "stored" + std::to_string(test.param); });

// The agreement with heif-convert tells two crops of one size apart: the
// left half of the picture and the same moved right by one column, each
// as heif-convert shows it, do not agree, while the viewer's output of
// the first agrees with heif-convert's.
TEST(HeifConvertAgreement, TellsCropsOneColumnApart) {
  std::vector<shown> converted;
  shown viewer;
  for (const std::int32_t x : {-40, -39}) {
    const fs::path dir = scratch(x == -40 ? "_left_half" : "_one_column_right");
    const fixture f{dir, dir / "photo.heic"};
    write_file(f.file, heif_file(landscape.upright(), false, {clap(80, 96, x, 0)}, -1));
    converted.push_back(show(f, "heif-convert"));
    ASSERT_EQ(converted.back().run.status, 0) << converted.back().run.errors;
    ASSERT_EQ(converted.back().output.width, 80);
    if (x == -40) {
      viewer = show(f, "cairo");
      ASSERT_EQ(viewer.run.status, 0) << viewer.run.errors;
    }
  }
  EXPECT_TRUE(agree(viewer.output, converted[0].output))
      << largest_difference(viewer.output, converted[0].output) << " apart";
  EXPECT_FALSE(agree(converted[1].output, converted[0].output))
      << "one column apart, and at most "
      << largest_difference(converted[1].output, converted[0].output) << " apart in a channel";
}

// A fragment of an ftyp box, too short for its major brand: libheif is
// not sure of it ("maybe"), and it is not taken for a HEIF but left to
// libavformat, whose reason the viewer gives (its MOV reader's).
TEST(FtypFragment, IsLeftToLibavformat) {
  const std::vector<std::uint8_t> fragment{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'i'};
  EXPECT_EQ(heif_check_filetype(fragment.data(), static_cast<int>(fragment.size())),
            heif_filetype_maybe);
  const fs::path dir = scratch();
  const std::string input = dir / "fragment.heic", output = dir / "shown.png";
  write_file(input, fragment);
  const run_result r = run_viewer({input, output}, dir / "errors.txt");
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_EQ(r.errors, "orvane-view: " + input +
                          ": QuickTime / MOV, but truncated or corrupt: Invalid data found when "
                          "processing input\n");
  EXPECT_FALSE(fs::exists(output));
}

// Thumbnails (--size N) from the file's own thumbnail (thmb) where its
// longest side, as its own clean apertures crop it, is at least N, turned
// and cropped by its own irot, imir and clap, which are not the primary
// image's. The thumbnail's pattern is marked (its bottom row's first cell
// white) where the primary image's is not, so the pixels tell which was
// shown; heif-convert shows the primary image upright.
struct thumbnail_case {
  std::string name;
  bool avif;
  int size;
  pattern upright; // the thumbnail's, marked, or unmarked for the primary image's
  int stored_as;
  std::vector<heif_property> transforms;
  rectangle shown; // of 'upright'; empty where the primary image is shown
};
void PrintTo(const thumbnail_case &c, std::ostream *out) { *out << c.name; }

std::vector<thumbnail_case> thumbnail_cases() {
  std::vector<thumbnail_case> cases;
  const pattern small{120, 72, 12, 1}, larger{144, 96, 12, 1};
  // Mirrored, then cropped to its lower left 120x72.
  const std::vector<heif_property> mirrored_and_cropped{{"imir", 1}, clap(120, 72, -12, 12)};
  for (const bool avif : {false, true}) {
    const std::string format = avif ? "_avif" : "_heic";
    const auto name = [&](const char *what) { return what + format; };
    // Stored as 8, irot 1: the primary image is stored as 6, irot 3.
    cases.push_back({name("turned"), avif, 96, small, 8, transforms_for[8], {0, 0, 120, 72}});
    cases.push_back(
        {name("just_large_enough"), avif, 120, small, 8, transforms_for[8], {0, 0, 120, 72}});
    cases.push_back({name("mirrored_and_cropped"),
                     avif,
                     96,
                     larger,
                     2,
                     mirrored_and_cropped,
                     {0, 24, 120, 96}});
    // Too small for the size: the primary image is shown, made smaller;
    // and large enough as stored (144x96), but not as its crop leaves it.
    cases.push_back({name("too_small"), avif, 130, small, 8, transforms_for[8], {}});
    cases.push_back({name("cropped_too_small"), avif, 130, larger, 2, mirrored_and_cropped, {}});
  }
  return cases;
}

class HeifThumbnail : public ::testing::TestWithParam<thumbnail_case> {};

TEST_P(HeifThumbnail, IsShownUprightWhereLargeEnough) {
  const thumbnail_case &c = GetParam();
  heif_layout layout;
  layout.thumbnail = stored(c.upright.upright(), c.stored_as);
  layout.thumbnail_transforms = c.transforms;
  const fixture f = write_heif(scratch(), c.avif, 6, transforms_for[6], -1, layout);
  expect_upright(show(f, "heif-convert"), "heif-convert");

  const bool primary = c.shown.right <= c.shown.left;
  const pattern unmarked{c.upright.width, c.upright.height, c.upright.cell};
  const pattern &want = primary ? landscape : c.upright;
  const rectangle part = primary ? rectangle{0, 0, 160, 96} : c.shown;
  const double width = part.right - part.left, height = part.bottom - part.top,
               longest = std::max(width, height);
  const int out_width = static_cast<int>(std::round(width * c.size / longest)),
            out_height = static_cast<int>(std::round(height * c.size / longest));
  const geometry g{{0, 0, static_cast<double>(out_width), static_cast<double>(out_height)}, part};
  for (const char *who : {"gl", "cairo"}) {
    const shown s = show(f, who, {"--size", std::to_string(c.size)});
    ASSERT_EQ(s.run.status, 0) << who << ": " << s.run.errors;
    EXPECT_EQ(s.run.errors, "") << who;
    ASSERT_EQ(s.output.width, out_width) << who;
    ASSERT_EQ(s.output.height, out_height) << who;
    const comparison result = compare(s.output, want, g);
    EXPECT_GT(result.checked, result.blocks / 4) << who;
    EXPECT_EQ(result.mismatched, 0) << who << ":" << result.first_mismatches;
    // The mark tells the thumbnail from the primary image made smaller.
    if (!primary) {
      EXPECT_GT(compare(s.output, unmarked, g).mismatched, 0) << who << ": no mark";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OwnProperties, HeifThumbnail, ::testing::ValuesIn(thumbnail_cases()),
                         [](const auto &test) { return test.param.name; });

} // namespace
