// The kit's picture: the view tests' upright pattern inside a band that
// names its corners and carries one-pixel detail at the edges, so that a
// look tells which of the eight ways a stack drew it and whether it drew it
// half a pixel off.
#ifndef ORVANE_KIT_PICTURE_HPP
#define ORVANE_KIT_PICTURE_HPP

#include <string>
#include <vector>

#include "view/photo.hpp"
#include "view/thumbnail_inputs.hpp"

namespace orvane_kit {

using orvane_view_test::image;
using orvane_view_test::pattern;

// The band around the pattern: its outermost pixel row and column white,
// then 'checker' rows and columns of a one-pixel black and white checker,
// then dark grey with a label in each corner (TL, TR, BL, BR).
inline constexpr int band = 32;
inline constexpr int checker = 4;
// The pattern inside: the view tests' landscape one.
inline const pattern body{160, 96, 16};
inline constexpr int width = 2 * band + 160;
inline constexpr int height = 2 * band + 96;

// The picture as it should be seen.
image upright();

// The part of a picture, drawn at the upright size, where the pattern lies.
image body_of(const image &shown);

// The kit's samples, named as the generator writes them and the tests read
// them: photo-N.jpg, .heic and .avif, matrix-N.mp4 and .mov, message-N.mp4
// (H.264's display orientation message) for N 1 to 8, and roll-N.webm for
// the four a projection's roll can say. Beside them the generator writes
// look-N.png, the picture as orientation N stores it (look-1.png upright).
struct sample {
  std::string name;
  orvane_view_test::kind k;
  int value; // the orientation the file says
};
std::vector<sample> samples();

} // namespace orvane_kit

#endif
