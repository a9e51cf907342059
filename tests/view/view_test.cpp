// orvane-view, looked at in its pixels: tagged photos in every EXIF
// orientation come out upright with either renderer, the fit lands where
// the guide says for each reading, and bad input leaves nothing behind.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include "heif.hpp"
#include "photo.hpp"
#include "scratch.hpp"
#include "video.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

struct shown_photo {
  run_result run;
  image output;
};

// Stores the upright pattern as EXIF 'stored_as' lays it out, tags it with
// 'tag', and shows it with the renderer.
shown_photo show(const fs::path &dir, const pattern &p, int stored_as, int tag,
                 const std::string &renderer, const std::vector<std::string> &options = {},
                 const std::vector<std::string> &settings = {}) {
  const std::string input = dir / "photo.jpg", output = dir / "shown.png";
  write_file(input, jpeg(stored(p.upright(), stored_as), tag, tag % 2 == 1));
  std::vector<std::string> arguments{"--renderer", renderer};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(input);
  arguments.push_back(output);
  shown_photo s{run_viewer(arguments, dir / "errors.txt", settings), {}};
  if (s.run.status == 0) {
    s.output = read_png(output);
  }
  return s;
}

struct upright_case {
  const char *renderer;
  const char *shape;
  int exif;
};
void PrintTo(const upright_case &c, std::ostream *out) {
  *out << c.renderer << ", " << c.shape << ", EXIF " << c.exif;
}

std::vector<upright_case> upright_cases() {
  std::vector<upright_case> cases;
  for (const char *renderer : {"gl", "cairo"}) {
    for (const char *shape : {"landscape", "portrait"}) {
      for (int exif = 1; exif <= 8; ++exif) {
        cases.push_back({renderer, shape, exif});
      }
    }
  }
  return cases;
}

class Upright : public ::testing::TestWithParam<upright_case> {};

TEST_P(Upright, AsTheCameraHeldIt) {
  const upright_case c = GetParam();
  const pattern &p = std::string(c.shape) == "landscape" ? landscape : portrait;
  const shown_photo s = show(scratch(), p, c.exif, c.exif, c.renderer);
  ASSERT_EQ(s.run.status, 0) << s.run.errors;
  EXPECT_EQ(s.run.errors, "");
  ASSERT_EQ(s.output.width, p.width);
  ASSERT_EQ(s.output.height, p.height);
  const comparison result = compare(s.output, p, whole(p));
  EXPECT_GT(result.checked, result.blocks / 2);
  EXPECT_EQ(result.mismatched, 0) << result.first_mismatches;
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, Upright, ::testing::ValuesIn(upright_cases()),
                         [](const auto &test) {
                           return std::string(test.param.renderer) + "_" + test.param.shape +
                                  "_exif" + std::to_string(test.param.exif);
                         });

// --size N, a thumbnail: the upright picture with its longest side N and
// its aspect ratio, each side rounded, never enlarged. The turned photos
// come out in the upright shape; a picture smaller than N keeps its size.
struct size_case {
  const char *shape;
  int exif;
  int size;
  int width, height;
};
void PrintTo(const size_case &c, std::ostream *out) {
  *out << c.shape << ", EXIF " << c.exif << ", --size " << c.size;
}

class Size : public ::testing::TestWithParam<size_case> {};

TEST_P(Size, IsTheLongestSideOfTheUprightPicture) {
  const size_case c = GetParam();
  const pattern &p = std::string(c.shape) == "landscape" ? landscape : portrait;
  for (const char *renderer : {"gl", "cairo"}) {
    const shown_photo s =
        show(scratch(renderer), p, c.exif, c.exif, renderer, {"--size", std::to_string(c.size)});
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_EQ(s.run.errors, "");
    ASSERT_EQ(s.output.width, c.width) << renderer;
    ASSERT_EQ(s.output.height, c.height) << renderer;
    const rectangle all{0, 0, static_cast<double>(c.width), static_cast<double>(c.height)};
    const comparison result = compare(
        s.output, p, {all, {0, 0, static_cast<double>(p.width), static_cast<double>(p.height)}});
    EXPECT_GT(result.checked, result.blocks / 4) << renderer;
    EXPECT_EQ(result.mismatched, 0) << renderer << ":" << result.first_mismatches;
  }
}

INSTANTIATE_TEST_SUITE_P(Thumbnail, Size,
                         ::testing::Values(size_case{"landscape", 1, 128, 128, 77},
                                           size_case{"landscape", 6, 128, 128, 77},
                                           size_case{"portrait", 5, 128, 77, 128},
                                           size_case{"portrait", 8, 64, 38, 64},
                                           size_case{"landscape", 7, 160, 160, 96},
                                           size_case{"landscape", 3, 256, 160, 96}),
                         [](const auto &test) {
                           return std::string(test.param.shape) + "_exif" +
                                  std::to_string(test.param.exif) + "_size" +
                                  std::to_string(test.param.size);
                         });

// --help prints the usage line that a wrong command line gets, then a line
// for each option it names, and exits 0.
TEST(Help, ExplainsEveryOptionOfTheUsageLine) {
  const fs::path dir = scratch();
  const run_result help = run_viewer({"--help"}, dir / "help.txt");
  const run_result wrong = run_viewer({}, dir / "wrong.txt");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(wrong.status, 2);
  ASSERT_EQ(help.errors.rfind(wrong.errors, 0), 0U) << help.errors;
  const std::string body = help.errors.substr(wrong.errors.size());
  std::vector<std::string> named;
  for (std::size_t at = wrong.errors.find("[--"); at != std::string::npos;
       at = wrong.errors.find("--", at + 2)) {
    const std::size_t start = wrong.errors.find("--", at);
    const std::size_t end = wrong.errors.find_first_of(" ]", start);
    named.push_back(wrong.errors.substr(start, end - start));
    at = start;
  }
  EXPECT_GE(named.size(), 6U) << wrong.errors;
  for (const std::string &option : named) {
    EXPECT_NE(body.find("  " + option + " "), std::string::npos) << option << " in:\n" << body;
  }
}

// The viewer reads M back in the user's numeric locale, as the library
// prints it there: with a decimal comma too.
TEST(DecimalComma, TheTextIsReadInTheLocaleItIsPrintedIn) {
  for (const char *renderer : {"gl", "cairo"}) {
    const shown_photo s =
        show(scratch(renderer), landscape, 6, 6, renderer, {"--target", "160x120", "--fit"},
             {"LC_ALL=de_DE.UTF-8", "LOCPATH=" ORVANE_LOCPATH});
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_EQ(s.run.errors, "");
    const shown_photo c = show(scratch(std::string(renderer) + "_c"), landscape, 6, 6, renderer,
                               {"--target", "160x120", "--fit"});
    ASSERT_EQ(c.run.status, 0) << c.run.errors;
    EXPECT_EQ(s.output.pixels, c.output.pixels) << renderer;
  }
}

// The control: a photo stored as one orientation but tagged as the other of
// a pair that mix-ups swap (6 and 8, 5 and 7) makes the viewer use the
// other's table entry on it: exactly what a viewer whose table had the pair
// exchanged would show for the correctly tagged photo. The same comparison
// must then fail, or it could not catch that mistake.
struct swap_case {
  const char *renderer;
  int stored_as;
  int tag;
};
void PrintTo(const swap_case &c, std::ostream *out) {
  *out << c.renderer << ", stored as " << c.stored_as << ", tagged " << c.tag;
}

class SwappedMapping : public ::testing::TestWithParam<swap_case> {};

TEST_P(SwappedMapping, IsCaught) {
  const swap_case c = GetParam();
  for (const pattern *p : {&landscape, &portrait}) {
    const shown_photo s = show(scratch(p == &landscape ? "_landscape" : "_portrait"), *p,
                               c.stored_as, c.tag, c.renderer);
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    // Both of a pair turn a quarter, so the shape is right: only the
    // pixels can tell.
    ASSERT_EQ(s.output.width, p->width);
    ASSERT_EQ(s.output.height, p->height);
    const comparison result = compare(s.output, *p, whole(*p));
    EXPECT_GT(result.checked, result.blocks / 2);
    EXPECT_GT(result.mismatched, result.checked / 4)
        << "stored as " << c.stored_as << ", tagged " << c.tag;
  }
}

INSTANTIATE_TEST_SUITE_P(SixAndEightFiveAndSeven, SwappedMapping,
                         ::testing::Values(swap_case{"gl", 6, 8}, swap_case{"gl", 8, 6},
                                           swap_case{"gl", 5, 7}, swap_case{"gl", 7, 5},
                                           swap_case{"cairo", 6, 8}, swap_case{"cairo", 8, 6},
                                           swap_case{"cairo", 5, 7}, swap_case{"cairo", 7, 5}),
                         [](const auto &test) {
                           return std::string(test.param.renderer) + "_stored" +
                                  std::to_string(test.param.stored_as) + "_tagged" +
                                  std::to_string(test.param.tag);
                         });

// --fit, in each reading, with the geometry docs/orientations.md states:
// applied to the points (cairo), the scale after a quarter turn is a
// letterbox fit, whole and undistorted, and without one it squeezes the
// picture; used to look up the picture (GL), it always fills the frame,
// undistorted, and cuts off where the picture overflows.
struct fit_case {
  const char *name;
  const char *renderer;
  pattern upright; // as displayed
  int exif;
  const char *target;
  geometry expected;
};
void PrintTo(const fit_case &c, std::ostream *out) { *out << c.name; }

const fit_case fit_cases[] = {
    // 16:9 (160x90) into 4:3 (160x120), no turn. S scales x by
    // (4/3)/(16/9) = 0.75.
    // Points: the whole picture in the middle 0.75 of the width (x 20 to
    // 140), full height: squeezed to 120x120, left and right 20 px empty.
    {"landscape_into_4_3_points",
     "cairo",
     {160, 90, 10},
     1,
     "160x120",
     {{20, 0, 140, 120}, {0, 0, 160, 90}}},
    // Lookup: the frame shows the picture's middle 0.75 of the width (x 20
    // to 140 of 160), full height, enlarged 4/3 on both axes: its left and
    // right 20 px are cut off.
    {"landscape_into_4_3_lookup",
     "gl",
     {160, 90, 10},
     1,
     "160x120",
     {{0, 0, 160, 120}, {20, 0, 140, 90}}},
    // Stored 160x90 with EXIF 6: upright it is 90x160 (9:16). Into 4:3: the
    // library inverts the ratio for the quarter turn, and S scales y by
    // (9/16)/(4/3) = 0.421875 before the turn.
    // Points: the upright picture whole and undistorted, 67.5 px wide in
    // the middle (x 46.25 to 113.75), full height; the sides empty.
    {"quarter_turned_into_4_3_points",
     "cairo",
     {90, 160, 10},
     6,
     "160x120",
     {{46.25, 0, 113.75, 120}, {0, 0, 90, 160}}},
    // Lookup: the frame filled with the upright picture's full width and the
    // middle 0.421875 of its height (y 46.25 to 113.75); top and bottom cut.
    {"quarter_turned_into_4_3_lookup",
     "gl",
     {90, 160, 10},
     6,
     "160x120",
     {{0, 0, 160, 120}, {0, 46.25, 90, 113.75}}},
    // Stored 160x90 with EXIF 8, upright 9:16, into 16:9 (160x90): S scales
    // by (9/16)/(16/9) = 0.31640625.
    // Points: 50.625 px wide in the middle (x 54.6875 to 105.3125).
    {"other_quarter_into_16_9_points",
     "cairo",
     {90, 160, 10},
     8,
     "160x90",
     {{54.6875, 0, 105.3125, 90}, {0, 0, 90, 160}}},
    // Lookup: full width, the middle 50.625 px of the height.
    {"other_quarter_into_16_9_lookup",
     "gl",
     {90, 160, 10},
     8,
     "160x90",
     {{0, 0, 160, 90}, {0, 54.6875, 90, 105.3125}}},
};

class Fit : public ::testing::TestWithParam<fit_case> {};

TEST_P(Fit, LandsWhereTheGuideSays) {
  const fit_case &c = GetParam();
  const shown_photo s =
      show(scratch(), c.upright, c.exif, c.exif, c.renderer, {"--target", c.target, "--fit"});
  ASSERT_EQ(s.run.status, 0) << s.run.errors;
  const comparison result = compare(s.output, c.upright, c.expected);
  EXPECT_GT(result.checked, result.blocks / 4);
  EXPECT_EQ(result.mismatched, 0) << result.first_mismatches;
  // Unfitted, the same photo fills the target stretched: the fit is what
  // moved the edges, and the comparison sees it.
  const shown_photo plain =
      show(scratch("_unfitted"), c.upright, c.exif, c.exif, c.renderer, {"--target", c.target});
  ASSERT_EQ(plain.run.status, 0) << plain.run.errors;
  EXPECT_GT(compare(plain.output, c.upright, c.expected).mismatched, 0);
}

INSTANTIATE_TEST_SUITE_P(InEachReading, Fit, ::testing::ValuesIn(fit_cases),
                         [](const auto &test) { return std::string(test.param.name); });

// A missing or out-of-range orientation counts as 1, with a warning.
struct tag_case {
  const char *name;
  int tag;
  const char *warning;
};
void PrintTo(const tag_case &c, std::ostream *out) { *out << "tag " << c.tag; }

class Tag : public ::testing::TestWithParam<tag_case> {};

TEST_P(Tag, OutsideOneToEightCountsAsOne) {
  const tag_case &c = GetParam();
  for (const char *renderer : {"gl", "cairo"}) {
    const shown_photo s = show(scratch(renderer), landscape, 1, c.tag, renderer);
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_NE(s.run.errors.find(c.warning), std::string::npos) << s.run.errors;
    EXPECT_EQ(compare(s.output, landscape, whole(landscape)).mismatched, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Warned, Tag,
    ::testing::Values(tag_case{"none", -1, "no EXIF orientation; taking 1"},
                      tag_case{"zero", 0, "EXIF orientation 0 is not 1 to 8; taking 1"},
                      tag_case{"nine", 9, "EXIF orientation 9 is not 1 to 8; taking 1"}),
    [](const auto &test) { return std::string(test.param.name); });

// Bad input, or an OUTPUT that cannot be written whole: a one-line reason,
// a nonzero exit, and no OUTPUT, not even a temporary file beside it. The
// message is compared whole, with INPUT and OUTPUT standing for the paths.
struct bad_case {
  const char *name;
  int status;
  const char *message;
};
std::string with_paths(std::string text, const std::string &input, const std::string &output) {
  for (const auto &[name, path] : {std::pair{std::string("INPUT"), input}, {"OUTPUT", output}}) {
    const auto at = text.find(name);
    if (at != std::string::npos) {
      text.replace(at, name.size(), path);
    }
  }
  return text;
}
void PrintTo(const bad_case &c, std::ostream *out) { *out << c.name; }

class BadInput : public ::testing::TestWithParam<bad_case> {};

TEST_P(BadInput, LeavesNothingBehind) {
  const bad_case &c = GetParam();
  const fs::path dir = scratch();
  const std::string input = dir / "photo.jpg", output = dir / "shown.png";
  std::vector<std::string> arguments{input, output};
  const std::string name = c.name;
  const auto good = jpeg(landscape.upright(), 6);
  if (name == "missing_file") {
    // nothing written
  } else if (name == "not_a_jpeg") {
    write_file(input,
               {'P', 'N', 'G', '?', '\n', 'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'});
  } else if (name == "truncated_jpeg") {
    write_file(input, std::vector<std::uint8_t>(good.begin(),
                                                good.begin() + static_cast<long>(good.size() / 2)));
  } else if (name == "corrupt_header") {
    // The frame header's sample precision, 8, made 3.
    auto bytes = good;
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
        bytes[i + 4] = 3;
        break;
      }
    }
    write_file(input, bytes);
  } else if (name == "over_the_limit") {
    write_file(input, jpeg(pattern{16385, 16, 16}.upright(), 1));
  } else if (name == "bad_target") {
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--target", "640x0"});
  } else if (name == "bad_size") {
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--size", "0"});
  } else if (name == "size_and_target") {
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--size", "128", "--target", "160x96"});
  } else if (name == "frame_of_a_photo") {
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--frame", "1"});
  } else if (name == "frame_of_a_heif") {
    // Known by its content, whatever its name.
    write_file(input, heif_file(landscape.upright(), false, {}, -1));
    arguments.insert(arguments.begin(), {"--frame", "1"});
  } else if (name == "bad_frame") {
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--frame", "-1"});
  } else if (name == "bad_display_rotation") {
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--display-rotation", "45"});
  } else if (name == "unknown_option") {
    write_file(input, good);
    arguments.insert(arguments.begin(), "--rotate");
  } else if (name == "unknown_short_options") {
    write_file(input, good);
    arguments.insert(arguments.begin(), "-xy");
  } else if (name == "short_options_after_fit") {
    // The cluster's letter, not the option before it, which getopt_long's
    // optind still points past.
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--target", "160x96", "--fit", "-xy"});
  } else if (name == "short_options_after_the_files") {
    write_file(input, good);
    arguments.emplace_back("-xy");
  } else if (name == "missing_value") {
    write_file(input, good);
    arguments.emplace_back("--target");
  } else if (name == "write_failure") {
    // A 1024x1024 PNG cannot fit in the 1 KiB that the viewer may write, as
    // with ulimit -f 1; write() then fails with EFBIG instead of a signal.
    write_file(input, good);
    arguments.insert(arguments.begin(), {"--target", "1024x1024"});
  }
  run_result r{};
  if (name == "write_failure") {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto action = signal(SIGXFSZ, SIG_IGN);
    r = run_viewer(arguments, dir / "errors.txt");
    (void)signal(SIGXFSZ, action);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  } else {
    r = run_viewer(arguments, dir / "errors.txt");
  }
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.errors, with_paths(c.message, input, output) + "\n");
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename();
    if (file != "photo.jpg" && file != "errors.txt") {
      left.push_back(file);
    }
  }
  EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
}

INSTANTIATE_TEST_SUITE_P(
    OneEach, BadInput,
    ::testing::Values(
        bad_case{"missing_file", 1, "orvane-view: cannot open INPUT: No such file or directory"},
        bad_case{"not_a_jpeg", 1,
                 "orvane-view: INPUT: neither a JPEG, HEIF or AVIF photo nor a video that "
                 "libavformat reads: Invalid data found when processing input"},
        bad_case{"truncated_jpeg", 1,
                 "orvane-view: INPUT: not a readable JPEG: Premature end of JPEG file"},
        bad_case{"corrupt_header", 1,
                 "orvane-view: INPUT: not a readable JPEG: Unsupported JPEG data precision 3"},
        bad_case{"over_the_limit", 1,
                 "orvane-view: INPUT: 16385x16 is larger than 16384x16384, the largest texture of "
                 "the GL renderer (llvmpipe)"},
        bad_case{"bad_target", 2, "orvane-view: bad --target '640x0': want WxH, each 1 to 8192"},
        bad_case{"bad_size", 2, "orvane-view: bad --size '0': want 1 to 8192"},
        bad_case{"size_and_target", 2, "orvane-view: --size and --target: one or the other"},
        bad_case{"frame_of_a_photo", 1, "orvane-view: INPUT: a photo has only frame 0"},
        bad_case{"frame_of_a_heif", 1, "orvane-view: INPUT: a photo has only frame 0"},
        bad_case{"bad_frame", 2, "orvane-view: bad --frame '-1': want 0 to 1000000"},
        bad_case{"bad_display_rotation", 2,
                 "orvane-view: bad --display-rotation '45': want 0, 90, 180 or 270"},
        bad_case{"unknown_option", 2, "orvane-view: unknown option or missing value: --rotate"},
        bad_case{"unknown_short_options", 2, "orvane-view: unknown option or missing value: -x"},
        bad_case{"short_options_after_fit", 2, "orvane-view: unknown option or missing value: -x"},
        bad_case{"short_options_after_the_files", 2,
                 "orvane-view: unknown option or missing value: -x"},
        bad_case{"missing_value", 2, "orvane-view: unknown option or missing value: --target"},
        bad_case{"write_failure", 1, "orvane-view: writing OUTPUT failed: File too large"}),
    [](const auto &test) { return std::string(test.param.name); });

// A video within the limit as stored, but not as displayed: non-square
// pixels make it taller (3:4) or wider (4:3) than 8192. The control: the
// same stored size with square pixels is shown.
struct displayed_case {
  const char *name;
  int width, height;
  const char *sample_aspect; // for ffmpeg's setsar
  const char *message;       // empty: shown
};
void PrintTo(const displayed_case &c, std::ostream *out) { *out << c.name; }

class DisplayedSize : public ::testing::TestWithParam<displayed_case> {};

TEST_P(DisplayedSize, IsCheckedAfterTheSampleAspectRatio) {
  const displayed_case &c = GetParam();
  const fs::path dir = scratch();
  const std::string input = dir / "video.mp4", output = dir / "shown.png";
  encode(pattern{c.width, c.height, 16}.upright(), input, 1,
         {"-vf", std::string("setsar=") + c.sample_aspect});
  const run_result r = run_viewer({"--renderer", "cairo", input, output}, dir / "errors.txt");
  if (*c.message == '\0') {
    ASSERT_EQ(r.status, 0) << r.errors;
    const image shown = read_png(output);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    return;
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "orvane-view: " + input + ": " + c.message + "\n");
  EXPECT_FALSE(fs::exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    NonSquarePixels, DisplayedSize,
    ::testing::Values(
        displayed_case{"taller", 96, 6200, "3/4", "displayed 96x8267 is larger than 8192x8192"},
        displayed_case{"wider", 6200, 96, "4/3", "displayed 8267x96 is larger than 8192x8192"},
        displayed_case{"square", 96, 6200, "1/1", ""}),
    [](const auto &test) { return std::string(test.param.name); });

// Every thread the viewer starts is joined before it exits, whether it
// shows the photo or refuses it after the GL renderer's start has begun.
// A start thread left running while its state is freed corrupts the heap
// only now and then; the thread ledger, preloaded, sees it on every run.
// Each path is also run many times without the ledger (40, or 10 under
// the emulator), for what only happens now and then.
std::vector<std::string> with_ledger() {
  const std::string preload = std::string("LD_PRELOAD=") + ORVANE_THREAD_LEDGER;
  return {ORVANE_VIEW_EMULATED ? "QEMU_SET_ENV=" + preload : preload};
}

// The ledger's control: a program that leaves its thread running fails
// under it, and the same program joining its thread does not.
TEST(ThreadLedger, FailsAThreadLeftRunning) {
  const fs::path dir = scratch();
  std::vector<std::string> words;
  std::istringstream command(ORVANE_THREAD_LEDGER_CONTROL);
  for (std::string word; command >> word;) {
    words.push_back(word);
  }
  for (const char *how : {"join", "leave"}) {
    std::vector<std::string> run = words;
    run.emplace_back(how);
    const run_result r = run_program(run, dir / (std::string(how) + ".txt"), with_ledger());
    if (std::string(how) == "join") {
      EXPECT_EQ(r.status, 0) << r.errors;
      EXPECT_EQ(r.errors, "");
    } else {
      EXPECT_EQ(r.status, 70) << r.errors;
      EXPECT_EQ(r.errors,
                "thread ledger: 1 thread(s) of the program neither joined nor detached\n");
    }
  }
}

struct thread_case {
  const char *name;
  int status;
};
void PrintTo(const thread_case &c, std::ostream *out) { *out << c.name; }

class GlThreads : public ::testing::TestWithParam<thread_case> {};

TEST_P(GlThreads, AreJoinedOnEveryPath) {
  const thread_case &c = GetParam();
  const fs::path dir = scratch();
  const std::string input = dir / "input", output = dir / "shown.png";
  const std::string name = c.name;
  if (name == "shown") {
    write_file(input, jpeg(landscape.upright(), 1));
  } else if (name == "refused_jpeg") {
    write_file(input, jpeg(pattern{16385, 16, 16}.upright(), 1));
  } else if (name == "refused_heif") {
    auto bytes = heif_file(landscape.upright(), false, {}, -1);
    const std::size_t at = heif_box_at(bytes, "ispe");
    std::copy_n("free", 4, bytes.begin() + static_cast<long>(at + 4));
    write_file(input, bytes);
  }
  const std::vector<std::string> arguments{"--renderer", "gl", input, output};
  const run_result ledger = run_viewer(arguments, dir / "ledger.txt", with_ledger());
  EXPECT_EQ(ledger.status, c.status) << ledger.errors;
  EXPECT_EQ(ledger.errors.find("thread ledger"), std::string::npos) << ledger.errors;
  const run_result plain = run_viewer(arguments, dir / "plain.txt");
  // Under the emulator a run takes ten times as long.
  const int runs = ORVANE_VIEW_EMULATED ? 10 : 40;
  for (int run = 0; run < runs; ++run) {
    const run_result again = run_viewer(arguments, dir / "again.txt");
    ASSERT_EQ(again.status, c.status) << "run " << run << ": " << again.errors;
    ASSERT_EQ(again.errors, plain.errors) << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(ShownAndRefused, GlThreads,
                         ::testing::Values(thread_case{"shown", 0}, thread_case{"refused_jpeg", 1},
                                           thread_case{"refused_heif", 1}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
