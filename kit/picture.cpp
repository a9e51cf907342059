/*
 * Builds the kit's picture in memory and lists the samples to be made from it. upright() asks
 * colour_at() for each pixel, which chooses by distance from the nearest edge: rim, checker,
 * labelled grey or inner pattern. body_of() cuts that pattern back out of a drawn picture, so both
 * depend on the same band and body constants. samples() handles no pixels, only names, kinds and
 * orientation values.
 */
#include "picture.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace orvane_kit {

namespace {

// Five by seven glyphs for the corner labels' letters, rows top first.
using glyph = std::array<const char *, 7>;
const glyph letter_t{"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
const glyph letter_l{"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
const glyph letter_r{"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
const glyph letter_b{"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."};

constexpr int scale = 2; // each glyph pixel a 2x2 square
constexpr int glyph_width = 5 * scale, glyph_height = 7 * scale, gap = 2;
constexpr int inset = 9; // from the picture's edge to a label

// Whether (x, y) is ink of the two-letter label whose top left is (left, top).
bool in_label(int x, int y, int left, int top, const glyph &first, const glyph &second) {
  for (int i = 0; i < 2; ++i) {
    const glyph &g = i == 0 ? first : second;
    const int gx = x - left - i * (glyph_width + gap), gy = y - top;
    // The bounds must be tested before the lookup: division truncates toward zero, so gx = -1
    // would land on glyph column 0.
    if (gx >= 0 && gx < glyph_width && gy >= 0 && gy < glyph_height &&
        g[static_cast<std::size_t>(gy / scale)][gx / scale] == '#') {
      return true;
    }
  }
  return false;
}

orvane_view_test::rgb colour_at(int x, int y) {
  const int from_edge = std::min({x, y, width - 1 - x, height - 1 - y});
  if (from_edge == 0) {
    return {255, 255, 255};
  }
  if (from_edge <= checker) {
    return (x + y) % 2 == 0 ? orvane_view_test::rgb{255, 255, 255} : orvane_view_test::rgb{0, 0, 0};
  }
  if (from_edge >= band) {
    // Sampled at pixel centres: picture column 32 becomes pattern x 0.5, column 191 becomes 159.5.
    return body.colour_at(x - band + 0.5, y - band + 0.5);
  }
  const int label_width = 2 * glyph_width + gap;
  // A label is 22 pixels wide, so from inset 9 it ends at column 30, inside the 32-pixel band. A
  // larger scale or inset could run under the pattern, which is tested first.
  const int left = inset, right = width - inset - label_width;
  const int top = inset, bottom = height - inset - glyph_height;
  if (in_label(x, y, left, top, letter_t, letter_l) ||
      in_label(x, y, right, top, letter_t, letter_r) ||
      in_label(x, y, left, bottom, letter_b, letter_l) ||
      in_label(x, y, right, bottom, letter_b, letter_r)) {
    return {255, 255, 255};
  }
  return {48, 48, 48};
}

} // namespace

image upright() {
  image out{width, height, {}};
  out.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (const int value : colour_at(x, y)) {
        out.pixels.push_back(static_cast<std::uint8_t>(value));
      }
    }
  }
  return out;
}

// Expects three bytes per pixel and the size upright() gives, which is not checked here. The first
// row copied starts at byte (32 * 224 + 32) * 3 = 21600 and is 480 bytes long.
image body_of(const image &shown) {
  image out{body.width, body.height, {}};
  for (int y = band; y < band + body.height; ++y) {
    const auto row =
        shown.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * shown.width + band) * 3;
    out.pixels.insert(out.pixels.end(), row, row + static_cast<std::ptrdiff_t>(body.width) * 3);
  }
  return out;
}

std::vector<sample> samples() {
  using orvane_view_test::kind;
  const struct {
    const char *prefix;
    kind k;
    const char *extension;
  } kinds[] = {
      {"photo", kind::jpeg, ".jpg"},        {"photo", kind::heic, ".heic"},
      {"photo", kind::avif, ".avif"},       {"matrix", kind::track_matrix, ".mp4"},
      {"matrix", kind::mov_matrix, ".mov"}, {"message", kind::message, ".mp4"},
      {"roll", kind::webm_roll, ".webm"},
  };
  std::vector<sample> out;
  for (const auto &each : kinds) {
    for (int value = 1; value <= 8; ++value) {
      // Orientations without an entry in roll_for get no roll sample; the other kinds get all
      // eight.
      if (each.k == kind::webm_roll && orvane_view_test::roll_for.count(value) == 0) {
        continue;
      }
      out.push_back(
          {std::string(each.prefix) + "-" + std::to_string(value) + each.extension, each.k, value});
    }
  }
  return out;
}

} // namespace orvane_kit
