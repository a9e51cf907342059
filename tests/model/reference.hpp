// A plain reference for what the library must return, written apart from the
// library and sharing no code with it. It does not multiply matrices: each of
// R, F and S has one nonzero entry per row and column, and F and S are
// diagonal, so entry (i, j) of (R x F) x S is R[i][j] * F[j][j] * S[j][j].
// A zero product prints as +0, since the library sums from +0.0.
#ifndef ORVANE_TESTS_MODEL_REFERENCE_HPP
#define ORVANE_TESTS_MODEL_REFERENCE_HPP

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/cases.hpp"

namespace orvane_model {

// The angle turned, exactly: no 32-bit wrap.
inline std::int64_t turn_degrees(const orvane_test::call_args &a) {
  if (!a.relative) {
    return a.to_degrees;
  }
  const std::int64_t difference =
      static_cast<std::int64_t>(a.to_degrees) - static_cast<std::int64_t>(a.from_degrees);
  return difference < 0 ? difference + 360 : difference;
}

// Counter-clockwise quarter turns (in a y-up frame) for 90, 180 and 270.
inline int quarter_turns(std::int64_t degrees) {
  switch (degrees) {
  case 90:
    return 1;
  case 180:
    return 2;
  case 270:
    return 3;
  default:
    return 0;
  }
}

// The text the library must return, or nothing where it must return null.
inline std::optional<std::string> expected_text(const orvane_test::call_args &a) {
  // cos and sin of the turn, exactly.
  constexpr int cosine[4] = {1, 0, -1, 0};
  constexpr int sine[4] = {0, 1, 0, -1};
  int q = quarter_turns(turn_degrees(a));
#ifdef ORVANE_MODEL_PLANTED_FAULT
  // A deliberate error, for the positive control of the fuzz harness.
  if (q == 3) {
    q = 0;
  }
#endif
  const double rotation[3][3] = {
      {static_cast<double>(cosine[q]), static_cast<double>(-sine[q]), 0},
      {static_cast<double>(sine[q]), static_cast<double>(cosine[q]), 0},
      {0, 0, 1},
  };
  const double mirror[3] = {a.mirror_mode == 1 ? -1.0 : 1.0, 1, 1};

  double scale[3] = {1, 1, 1};
  if (a.fit) {
    const double picture =
        (a.to_degrees == 90 || a.to_degrees == 270) ? 1.0 / a.picture_aspect : a.picture_aspect;
    const double target = a.target_aspect;
    if (target > picture) {
      scale[1] = picture / target;
    } else if (target < picture) {
      scale[0] = target / picture;
    }
  }

  std::string text;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double entry = rotation[i][j] * mirror[j] * scale[j];
      if (entry == 0) {
        entry = 0.0; // never -0.0
      }
      char number[400];
      const int length = std::snprintf(number, sizeof number, "%.6f", entry);
      if (length < 0 || length >= static_cast<int>(sizeof number)) {
        std::abort(); // cannot happen for a double; the reference must not guess
      }
      if (j > 0) {
        text += ',';
      } else if (i > 0) {
        text += ';';
      }
      text += number;
    }
  }
  if (text.size() >= 200) {
    return std::nullopt;
  }
  return text;
}

} // namespace orvane_model

#endif
