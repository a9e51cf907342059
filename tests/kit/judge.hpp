// The kit's judge: whether a picture drawn from a kit file is the upright
// picture with its one-pixel edge intact, and which look it is if not.
// The kit's own tests hold the viewer to it; the stacks' tests hold their
// programs to it through orvane-kit-judge.
#ifndef ORVANE_TESTS_KIT_JUDGE_HPP
#define ORVANE_TESTS_KIT_JUDGE_HPP

#include <gtest/gtest.h>

#include "picture.hpp"

namespace orvane_kit {

// Whether the edge's one-pixel detail is as drawn: the outermost ring
// white, and the checker inside it black against white from each pixel to
// its right and lower neighbours. A half-pixel shift blurs the checker
// towards grey along the shift; a whole pixel moves the ring.
::testing::AssertionResult crisp_edges(const image &shown);

// Whether a picture at the upright size is the upright picture: the
// pattern inside judged as the view tests judge it, and the edge.
::testing::AssertionResult upright_picture(const image &shown);

// Which look (1 to 8) a picture is, each channel of each pixel within
// 'tolerance' of it (0: exactly), or 0 for none. A video's colours come
// back a little off through YUV; a look of the wrong orientation is off by
// far more wherever the quadrants or labels differ.
int look_of(const image &shown, int tolerance = 0);

} // namespace orvane_kit

#endif
