// orvane-view on hostile HEIC and AVIF files, as a thumbnailer meets them
// among a user's downloads: each is small, made here, and run under the
// limits a sandbox sets (CPU time and address space, set in the viewer's
// process before it starts). The viewer shows it or refuses it in one line
// within them; it is never killed by them.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "heif.hpp"
#include "hostile_heif.hpp"
#include "photo.hpp"
#include "scratch.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

// The limits: far below what the faults cost (tens of seconds, 2 GB), far
// above what a good file of these sizes takes on a busy machine. Under the
// emulator, whose own address space is the guest's, only the CPU time is
// bounded, at ten times as much. The renderer is cairo: Mesa's llvmpipe
// reserves some 3 GB of address space on a 15-processor machine (a stack
// and arena per thread), and its threads wait forever when one cannot be
// had, so a GL viewer under 1 GiB is a test of Mesa.
constexpr rlim_t cpu_seconds = ORVANE_VIEW_EMULATED ? 100 : 10;
constexpr rlim_t address_space = rlim_t{1} << 30;

// The viewer with these arguments under the CPU time limit and 'address'
// bytes of address space (none under the emulator).
limited_result run_limited(const std::vector<std::string> &arguments,
                           const std::string &errors_path, rlim_t address = address_space) {
  return run_viewer_limited(arguments, errors_path, cpu_seconds,
                            ORVANE_VIEW_EMULATED ? 0 : address);
}

// Whether the viewer refused 'input' in one line that holds 'reason', left
// no OUTPUT, and was not killed on the way.
::testing::AssertionResult refused(const limited_result &r, const std::string &input,
                                   const std::string &output, const std::string &reason) {
  if (r.status != 1) {
    return ::testing::AssertionFailure() << "status " << r.status << ", signal " << r.signal << " ("
                                         << strsignal(r.signal) << "): " << r.errors;
  }
  const std::string start = "orvane-view: " + input + ": ";
  if (r.errors.rfind(start, 0) != 0 || r.errors.find('\n') != r.errors.size() - 1 ||
      r.errors.find(reason) == std::string::npos) {
    return ::testing::AssertionFailure()
           << "not one line naming the file and \"" << reason << "\": " << r.errors;
  }
  if (fs::exists(output)) {
    return ::testing::AssertionFailure() << output << " was written";
  }
  return ::testing::AssertionSuccess();
}

std::string write_input(const fs::path &dir, const std::vector<std::uint8_t> &bytes, bool avif) {
  std::string input = dir / (avif ? "photo.avif" : "photo.heic");
  write_file(input, bytes);
  return input;
}

const std::vector<std::string> cairo{"--renderer", "cairo"};

std::vector<std::string> arguments(const std::string &input, const std::string &output,
                                   std::vector<std::string> options = {}) {
  options.insert(options.begin(), cairo.begin(), cairo.end());
  options.push_back(input);
  options.push_back(output);
  return options;
}

class HostileHeif : public ::testing::TestWithParam<bool> {};
std::string heic_or_avif(const ::testing::TestParamInfo<bool> &info) {
  return info.param ? "avif" : "heic";
}

// 19000 properties (libheif reads no box of more than 20000) and the
// primary image's ipma entry 3000 times more, each
// with 255 associations of the last property: a walk of ipco from its first
// box for each association takes minutes. The entries are refused at once.
TEST_P(HostileHeif, ManyAssociationsAreRefusedWithinTheLimits) {
  const bool avif = GetParam();
  const fs::path dir = scratch();
  const std::string input = write_input(dir, heif_many_associations(avif, 19000, 3000), avif);
  const std::string output = dir / "shown.png";
  const limited_result r = run_limited(arguments(input, output), dir / "errors.txt");
  EXPECT_TRUE(refused(r, input, output, "has a second ipma entry"));
}

// A quarter turn that libheif does not see, given where a reader of the
// first box found, or of every box, finds it: refused, whichever reading.
struct twice_case {
  const char *name;
  heif_twice how;
  const char *reason;
};
void PrintTo(const twice_case &c, std::ostream *out) { *out << c.name; }

class SaidTwice : public ::testing::TestWithParam<std::tuple<twice_case, bool>> {};

TEST_P(SaidTwice, IsRefusedInOneLine) {
  const auto &[c, avif] = GetParam();
  const fs::path dir = scratch();
  const std::vector<std::uint8_t> bytes = heif_said_twice(avif, c.how);
  // The file is hostile: libheif shows the picture unturned (its turned
  // size is the stored 160x96), though an irot 1 is there for the primary.
  const heif_sizes by_libheif = sizes_by_libheif(bytes);
  EXPECT_EQ(by_libheif.handle_width, 160);
  EXPECT_EQ(by_libheif.handle_height, 96);
  const std::string input = write_input(dir, bytes, avif);
  const std::string output = dir / "shown.png";
  const limited_result r = run_limited(arguments(input, output), dir / "errors.txt");
  EXPECT_TRUE(refused(r, input, output, c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, SaidTwice,
    ::testing::Combine(::testing::Values(twice_case{"meta", heif_twice::meta,
                                                    "a second meta box at the top level"},
                                         twice_case{"ipma_entry", heif_twice::ipma_entry,
                                                    "has a second ipma entry"},
                                         twice_case{"ipma_box", heif_twice::ipma_box,
                                                    "a second ipma box"}),
                       ::testing::Bool()),
    [](const auto &test) {
      return std::string(std::get<0>(test.param).name) +
             (std::get<1>(test.param) ? "_avif" : "_heic");
    });

// The budget's message for a picture of 'pixels' in 'size' bytes.
std::string over_budget(const std::string &picture, std::size_t size) {
  return picture + " cannot be held in " + std::to_string(size) +
         " bytes (at most 1024 pixels a byte); refusing";
}

// An 8x8 grid of one 2048x2048 tile, 16384x16384 in all, in less than 2 KB:
// decoded, it takes 1.9 GB. It is refused before decoding; so is a grid
// whose output is small but whose 64 tiles, each decoded, are not.
TEST(HostileHeifGrid, FarLargerThanItsFileIsRefusedBeforeDecoding) {
  struct grid_case {
    int output_width, output_height;
    std::string picture;
  };
  for (const grid_case &c : {grid_case{16384, 16384, "a 16384x16384 picture"},
                             grid_case{2048, 1024, "a 2048x1024 grid of 64 2048x2048 tiles"}}) {
    const fs::path dir = scratch(std::to_string(c.output_width));
    const std::vector<std::uint8_t> bytes = heif_grid(2048, 8, 8, c.output_width, c.output_height);
    const std::string input = write_input(dir, bytes, false);
    const std::string output = dir / "shown.png";
    const limited_result r = run_limited(arguments(input, output), dir / "errors.txt");
    EXPECT_TRUE(refused(r, input, output, over_budget(c.picture, bytes.size())));
  }
}

// A grid within the budget is shown, whole: the fixture is one libheif
// decodes, and the grid's size is read right.
TEST(HostileHeifGrid, WithinTheBudgetIsShown) {
  const fs::path dir = scratch();
  const std::string input = write_input(dir, heif_grid(64, 2, 3, 192, 128), false);
  const std::string output = dir / "shown.png";
  const limited_result r = run_limited(arguments(input, output), dir / "errors.txt");
  ASSERT_EQ(r.status, 0) << r.errors;
  const image shown = read_png(output);
  EXPECT_EQ(shown.width, 192);
  EXPECT_EQ(shown.height, 128);
  for (int y = 0; y < shown.height; y += 7) {
    for (int x = 0; x < shown.width; x += 7) {
      for (const int channel : shown.at(x, y)) {
        ASSERT_NEAR(channel, 128, 6) << x << ", " << y;
      }
    }
  }
}

// At the budget a picture is shown, one byte under it refused: a flat
// 2048x2048 HEIC, padded (a free box at its end) to 4096 bytes, then 4095.
TEST(HeifBudget, HoldsAtExactlyOneByteFor1024Pixels) {
  image flat{2048, 2048, {}};
  flat.pixels.assign(std::size_t{2048} * 2048 * 3, 90);
  const std::vector<std::uint8_t> small = heif_file(flat, false, {}, -1);
  ASSERT_LT(small.size() + 8, 4095U) << "the flat picture is not small enough for the test";
  for (const std::size_t size : {std::size_t{4096}, std::size_t{4095}}) {
    const fs::path dir = scratch(std::to_string(size));
    const std::string input = write_input(dir, heif_padded(small, size), false);
    const std::string output = dir / "shown.png";
    const limited_result r =
        run_limited(arguments(input, output, {"--size", "64"}), dir / "errors.txt");
    if (size == 4096) {
      EXPECT_EQ(r.status, 0) << r.errors;
      EXPECT_TRUE(fs::exists(output));
    } else {
      EXPECT_TRUE(refused(r, input, output, over_budget("a 2048x2048 picture", size)));
    }
  }
}

// A phone's photo is far within the budget, whatever its size: 12 MP of
// light, edges and noise, as a camera takes them, encoded as a phone
// encodes, is shown.
TEST(HeifBudget, APhotoIsShown) {
  if (ORVANE_VIEW_EMULATED) {
    // Three minutes under qemu, most of it in encoding the fixture; the
    // budget is the same code on every target, and the test at its edge
    // runs there.
    GTEST_SKIP() << "left out under the emulator (docs/testing.md)";
  }
  const fs::path dir = scratch();
  const std::vector<std::uint8_t> bytes = heif_file(photo_like(4032, 3024), false, {}, -1);
  const double pixels_a_byte = 4032.0 * 3024.0 / static_cast<double>(bytes.size());
  EXPECT_LT(pixels_a_byte, 100) << "the photo is not like a photo";
  const std::string input = write_input(dir, bytes, false);
  const std::string output = dir / "shown.png";
  const limited_result r =
      run_limited(arguments(input, output, {"--size", "256"}), dir / "errors.txt");
  ASSERT_EQ(r.status, 0) << r.errors;
  const image shown = read_png(output);
  EXPECT_EQ(shown.width, 256);
  EXPECT_EQ(shown.height, 192);
}

// A sandbox's memory limit (ulimit -v 400000, in KiB) holds a small photo
// with room to spare: the file is read at its own size, not into a fixed
// reservation of 256 MiB.
TEST_P(HostileHeif, ASmallPhotoIsShownUnderASandboxsMemoryLimit) {
  if (ORVANE_VIEW_EMULATED) {
    GTEST_SKIP() << "the emulator's own address space is the guest's: no limit to test";
  }
  const bool avif = GetParam();
  const fs::path dir = scratch();
  const std::vector<std::uint8_t> bytes = heif_file(landscape.upright(), avif, {}, -1);
  const std::string input = write_input(dir, bytes, avif);
  const std::string output = dir / "shown.png";
  const limited_result r =
      run_limited(arguments(input, output), dir / "errors.txt", rlim_t{400000} * 1024);
  ASSERT_EQ(r.status, 0) << bytes.size() << " bytes: " << r.errors;
  EXPECT_TRUE(upright(read_png(output), landscape));
}

INSTANTIATE_TEST_SUITE_P(HeicAndAvif, HostileHeif, ::testing::Bool(), heic_or_avif);

} // namespace
