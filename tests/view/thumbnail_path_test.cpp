// The thumbnail's own path: --size draws with cairo unless GL is asked for,
// from a JPEG decoded at a DCT scale and a picture averaged down by a whole
// factor. Its thumbnails must be those GL draws from the whole picture, in
// size and orientation, and within a few levels in colour.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "heif.hpp"
#include "photo.hpp"
#include "scratch.hpp"
#include "video.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

// The pattern 'scale' times larger, as a camera stores it for EXIF 'value'.
image large(const pattern &p, int scale, int value) {
  return stored(pattern{p.width * scale, p.height * scale, p.cell * scale}.upright(), value);
}

// The mean of the channels' absolute differences, over all pixels.
double mean_difference(const image &a, const image &b) {
  double total = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    total += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  }
  return total / static_cast<double>(a.pixels.size());
}

struct path_case {
  const char *kind; // "jpeg" or "heic"
  const pattern *p;
  int exif;
  int size;
};
void PrintTo(const path_case &c, std::ostream *out) {
  *out << c.kind << ", " << c.p->width << "x" << c.p->height << ", EXIF " << c.exif << ", --size "
       << c.size;
}

class ThumbnailPath : public ::testing::TestWithParam<path_case> {};

// The pattern at eight times its size (1280x768), so that the JPEG is
// decoded at 1/8 (or, for --size 64, at 1/8 and averaged down by 2) and the
// HEIC averaged down by 10 or 20.
TEST_P(ThumbnailPath, AgreesWithGl) {
  const path_case c = GetParam();
  const fs::path dir = scratch();
  const std::string input = dir / (std::string("photo.") + c.kind);
  const image picture = large(*c.p, 8, c.exif);
  write_file(input, std::string(c.kind) == "jpeg"
                        ? jpeg(picture, c.exif)
                        : heif_file(picture, false, transforms_for[c.exif], c.exif));
  // The thumbnail, and GL's drawing of the whole picture into a frame of
  // the thumbnail's size (--target stretches the upright picture to it).
  image shown[2];
  std::vector<std::string> ways[2] = {{"--size", std::to_string(c.size)}, {"--renderer", "gl"}};
  for (int i = 0; i < 2; ++i) {
    const std::string output = dir / ("shown-" + std::to_string(i) + ".png");
    if (i == 1) {
      ways[1].insert(ways[1].end(), {"--target", std::to_string(shown[0].width) + "x" +
                                                     std::to_string(shown[0].height)});
    }
    std::vector<std::string> arguments(ways[i]);
    arguments.insert(arguments.end(), {input, output});
    const run_result r = run_viewer(arguments, dir / "errors.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
    shown[i] = read_png(output);
    const rectangle all{0, 0, static_cast<double>(shown[i].width),
                        static_cast<double>(shown[i].height)};
    const comparison result =
        compare(shown[i], *c.p,
                {all, {0, 0, static_cast<double>(c.p->width), static_cast<double>(c.p->height)}});
    EXPECT_GT(result.checked, result.blocks / 4) << ways[i].front();
    EXPECT_EQ(result.mismatched, 0) << ways[i].front() << ":" << result.first_mismatches;
  }
  ASSERT_EQ(shown[0].width, shown[1].width);
  ASSERT_EQ(shown[0].height, shown[1].height);
  // GL samples the whole picture at one point per pixel, the thumbnail is
  // averaged over each: they part only along the cells' edges (2 to 9
  // levels on average here; a channel or a cell out of place costs far more).
  EXPECT_LT(mean_difference(shown[0], shown[1]), 12);
}

INSTANTIATE_TEST_SUITE_P(
    JpegAndHeic, ThumbnailPath,
    ::testing::Values(path_case{"jpeg", &landscape, 1, 128}, path_case{"jpeg", &landscape, 6, 128},
                      path_case{"jpeg", &portrait, 5, 64}, path_case{"jpeg", &portrait, 8, 128},
                      path_case{"jpeg", &landscape, 7, 64}, path_case{"heic", &landscape, 6, 64},
                      path_case{"heic", &portrait, 3, 128}),
    [](const auto &test) {
      return std::string(test.param.kind) + "_" +
             (test.param.p == &landscape ? "landscape" : "portrait") + "_exif" +
             std::to_string(test.param.exif) + "_size" + std::to_string(test.param.size);
    });

// Which of the viewer's modules a run loads, as the dynamic loader reports
// (LD_DEBUG=files): a JPEG's thumbnail none, so no GL starts and none of
// libheif's, FFmpeg's or Mesa's libraries is loaded; GL only when asked for
// or for a view; a HEIF its reader; a video its reader, and the HEIF module,
// whose test of the first bytes tells a HEIF from a video.
TEST(ThumbnailPath, LoadsOnlyTheModulesItNeeds) {
  const fs::path dir = scratch();
  const std::string jpeg_path = dir / "photo.jpg", heic_path = dir / "photo.heic",
                    video_path = dir / "clip.mp4", output = dir / "shown.png";
  write_file(jpeg_path, jpeg(landscape.upright(), 1));
  write_file(heic_path, heif_file(landscape.upright(), false, {}, -1));
  encode(landscape.upright(), video_path, 2);
  struct module_case {
    std::vector<std::string> arguments;
    std::set<std::string> modules;
  };
  const std::vector<module_case> cases{
      {{"--size", "64", jpeg_path}, {}},
      {{"--renderer", "cairo", jpeg_path}, {}},
      {{"--size", "64", "--renderer", "gl", jpeg_path}, {"gl"}},
      {{jpeg_path}, {"gl"}},
      {{"--size", "64", heic_path}, {"heif"}},
      {{"--size", "64", video_path}, {"heif", "video"}},
  };
  for (const module_case &c : cases) {
    std::vector<std::string> arguments(c.arguments);
    arguments.push_back(output);
    const run_result r = run_viewer(arguments, dir / "errors.txt", {"LD_DEBUG=files"});
    const std::string label = arguments.front() + " " + arguments[arguments.size() - 2];
    ASSERT_EQ(r.status, 0) << label << ": " << r.errors;
    std::set<std::string> loaded;
    for (const char *module : {"heif", "video", "gl"}) {
      if (r.errors.find(std::string("orvane-view-") + module + ".so") != std::string::npos) {
        loaded.insert(module);
      }
    }
    EXPECT_EQ(loaded, c.modules) << label;
  }
}

} // namespace
