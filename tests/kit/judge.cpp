/*
 * Judges a drawn picture from its pixels alone. upright_picture checks the size, then the body
 * inside the edge, then hands the whole picture to crisp_edges; the first check to fail supplies
 * the message. crisp_edges holds averages to fixed limits, while look_of compares channel by
 * channel with the eight stored layouts.
 */
#include "judge.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "view/scratch.hpp"

namespace orvane_kit {

::testing::AssertionResult crisp_edges(const image &shown) {
  if (shown.width != width || shown.height != height) {
    return ::testing::AssertionFailure() << shown.width << "x" << shown.height;
  }
  const auto luma = [&shown](int x, int y) {
    const orvane_view_test::rgb p = shown.at(x, y);
    return (p[0] + p[1] + p[2]) / 3;
  };
  const auto in_band = [&shown](int x, int y) {
    const int from_edge = std::min({x, y, shown.width - 1 - x, shown.height - 1 - y});
    // Distance 0 is the white ring, left out so that it does not count as checker. A neighbour
    // past the picture has distance -1, so it is refused before luma reads it.
    return from_edge >= 1 && from_edge <= checker;
  };
  // The outermost row or column of each side: top, bottom, left, right.
  std::array<long, 4> ring{}, ring_count{};
  long across = 0, across_count = 0, down = 0, down_count = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const bool on_side[4] = {y == 0, y == shown.height - 1, x == 0, x == shown.width - 1};
      for (std::size_t side = 0; side < 4; ++side) {
        if (on_side[side]) {
          ring[side] += luma(x, y);
          ++ring_count[side];
        }
      }
      if (in_band(x, y) && in_band(x + 1, y) && x + 1 < shown.width) {
        across += std::abs(luma(x, y) - luma(x + 1, y));
        ++across_count;
      }
      if (in_band(x, y) && in_band(x, y + 1) && y + 1 < shown.height) {
        down += std::abs(luma(x, y) - luma(x, y + 1));
        ++down_count;
      }
    }
  }
  long faintest = 255;
  for (std::size_t side = 0; side < 4; ++side) {
    // The minimum, not the mean, of the sides: one side at 127 beside three at 255 would still
    // average 223 and pass the limit of 200.
    faintest = std::min(faintest, ring[side] / ring_count[side]);
  }
  // Half a pixel's blur makes 0 and 255 both 127, so these means fall from 255 towards 0.
  const long across_mean = across / across_count, down_mean = down / down_count;
  // Drawn exactly: 255, 255 and 255; JPEG's and HEIF's coding takes a little.
  if (faintest < 200 || across_mean < 160 || down_mean < 160) {
    return ::testing::AssertionFailure() << "faintest edge line " << faintest << ", checker across "
                                         << across_mean << ", down " << down_mean;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult upright_picture(const image &shown) {
  if (shown.width != width || shown.height != height) {
    return ::testing::AssertionFailure() << shown.width << "x" << shown.height;
  }
  const ::testing::AssertionResult inside = orvane_view_test::upright(body_of(shown), body);
  if (!inside) {
    return inside;
  }
  return crisp_edges(shown);
}

// The lowest matching value wins, so a tolerance of 255 gives 1 for any picture of look 1's size.
int look_of(const image &shown, int tolerance) {
  const image want = upright();
  for (int value = 1; value <= 8; ++value) {
    const image look = orvane_view_test::stored(want, value);
    // Sizes are compared first because std::equal takes the second range's length on trust.
    if (shown.width == look.width && shown.height == look.height &&
        std::equal(shown.pixels.begin(), shown.pixels.end(), look.pixels.begin(),
                   [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; })) {
      return value;
    }
  }
  return 0;
}

} // namespace orvane_kit
