// Arguments and the exact text each must give, shared by the tests that call
// the library in different ways (directly, after dlopen, across threads and
// locales).
#ifndef ORVANE_TESTS_CASES_HPP
#define ORVANE_TESTS_CASES_HPP

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "support/call.hpp"

namespace orvane_test {

struct text_case {
  const char *name;
  call_args args;
  // nullptr: the call must return null.
  const char *expected;
};

// The expected text in the form take_text() gives results.
inline std::string expected_text(const text_case &c) {
  return c.expected == nullptr ? "(null)" : c.expected;
}

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

// Matrices written out row by row, for readability of the table.
#define ORVANE_IDENTITY_TEXT                                                                       \
  "1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,"                       \
  "1.000000"
#define ORVANE_ROTATE_90_TEXT                                                                      \
  "0.000000,-1.000000,0.000000;1.000000,0.000000,0.000000;0.000000,0.000000,"                      \
  "1.000000"
#define ORVANE_ROTATE_180_TEXT                                                                     \
  "-1.000000,0.000000,0.000000;0.000000,-1.000000,0.000000;0.000000,0.000000,"                     \
  "1.000000"
#define ORVANE_ROTATE_270_TEXT                                                                     \
  "0.000000,1.000000,0.000000;-1.000000,0.000000,0.000000;0.000000,0.000000,"                      \
  "1.000000"
#define ORVANE_TAIL_TEXT ",0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000"

// The exact decimal expansion of the double nearest -2e118.
#define ORVANE_MINUS_2E118_TEXT                                                                    \
  "-199999999999999993312999978865475183664830301897268569891755065684575041"                      \
  "04549882393640764156980535349390222311028686848.000000"

// The lengths the rows below rely on: an exact text fixes its length, so
// the table holds the length limit too.
static_assert(sizeof(ORVANE_IDENTITY_TEXT) - 1 == 80);
static_assert(sizeof(ORVANE_ROTATE_90_TEXT) - 1 == 81);
static_assert(sizeof(ORVANE_MINUS_2E118_TEXT ORVANE_TAIL_TEXT) - 1 == 199);

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// from, to, mirror, relative, fit, picture, target
inline constexpr text_case text_cases[] = {
    // Absolute rotation: only 90, 180 and 270 turn.
    {"absolute_0", {0, 0, 0, false, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"absolute_90", {0, 90, 0, false, false, 1, 1}, ORVANE_ROTATE_90_TEXT},
    {"absolute_180", {0, 180, 0, false, false, 1, 1}, ORVANE_ROTATE_180_TEXT},
    {"absolute_270", {0, 270, 0, false, false, 1, 1}, ORVANE_ROTATE_270_TEXT},
    {"absolute_360", {0, 360, 0, false, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"absolute_minus_90", {0, -90, 0, false, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"absolute_45", {0, 45, 0, false, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"absolute_450", {0, 450, 0, false, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"absolute_int32_min", {0, int32_min, 0, false, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"absolute_ignores_from", {90, 0, 0, false, false, 1, 1}, ORVANE_IDENTITY_TEXT},

    // Mirror: only 1 mirrors, and the product is R x F, not F x R.
    {"mirror_0",
     {0, 0, 1, false, false, 1, 1},
     "-1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000"},
    {"mirror_90",
     {0, 90, 1, false, false, 1, 1},
     "0.000000,-1.000000,0.000000;-1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"},
    {"mirror_180",
     {0, 180, 1, false, false, 1, 1},
     "1.000000,0.000000,0.000000;0.000000,-1.000000,0.000000;0.000000,0.000000,1.000000"},
    {"mirror_270",
     {0, 270, 1, false, false, 1, 1},
     "0.000000,1.000000,0.000000;1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"},
    {"mirror_mode_2_is_no_mirror", {0, 90, 2, false, false, 1, 1}, ORVANE_ROTATE_90_TEXT},
    {"mirror_mode_255_is_no_mirror", {0, 90, 255, false, false, 1, 1}, ORVANE_ROTATE_90_TEXT},

    // Relative rotation: a negative difference gets 360 added once, nothing more.
    {"relative_0_to_90", {0, 90, 0, true, false, 1, 1}, ORVANE_ROTATE_90_TEXT},
    {"relative_90_to_180", {90, 180, 0, true, false, 1, 1}, ORVANE_ROTATE_90_TEXT},
    {"relative_90_to_0", {90, 0, 0, true, false, 1, 1}, ORVANE_ROTATE_270_TEXT},
    {"relative_270_to_0", {270, 0, 0, true, false, 1, 1}, ORVANE_ROTATE_90_TEXT},
    {"relative_180_to_0", {180, 0, 0, true, false, 1, 1}, ORVANE_ROTATE_180_TEXT},
    {"relative_0_to_minus_90", {0, -90, 0, true, false, 1, 1}, ORVANE_ROTATE_270_TEXT},
    {"relative_90_to_90", {90, 90, 0, true, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"relative_difference_360_not_reduced", {90, 450, 0, true, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"relative_difference_minus_450_added_once",
     {0, -450, 0, true, false, 1, 1},
     ORVANE_IDENTITY_TEXT},
    {"relative_mirror_270",
     {90, 0, 1, true, false, 1, 1},
     "0.000000,1.000000,0.000000;1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"},
    // Differences beyond 32 bits: wrapped arithmetic would give 90 and 180.
    {"relative_overflow_up_is_no_turn",
     {-2147483379, int32_max, 0, true, false, 1, 1},
     ORVANE_IDENTITY_TEXT},
    {"relative_overflow_down_is_no_turn",
     {2147483468, int32_min, 0, true, false, 1, 1},
     ORVANE_IDENTITY_TEXT},
    {"relative_extremes", {int32_min, int32_max, 0, true, false, 1, 1}, ORVANE_IDENTITY_TEXT},
    {"relative_extremes_reversed",
     {int32_max, int32_min, 0, true, false, 1, 1},
     ORVANE_IDENTITY_TEXT},

    // Fit scale.
    {"fit_wide_into_narrower",
     {0, 0, 0, false, true, 16.0 / 9, 4.0 / 3},
     "0.750000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_narrow_into_wider",
     {0, 0, 0, false, true, 4.0 / 3, 16.0 / 9},
     "1.000000,0.000000,0.000000;0.000000,0.750000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_quarter_turn_inverts_picture",
     {0, 90, 0, false, true, 16.0 / 9, 16.0 / 9},
     "0.000000,-0.316406,0.000000;1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_quarter_turn_to_equal_ratios",
     {0, 90, 0, false, true, 16.0 / 9, 9.0 / 16},
     ORVANE_ROTATE_90_TEXT},
    {"fit_scale_applied_last",
     {0, 270, 1, false, true, 16.0 / 9, 16.0 / 9},
     "0.000000,0.316406,0.000000;1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_relative_looks_at_to_as_passed",
     {90, 180, 0, true, true, 16.0 / 9, 9.0 / 16},
     "0.000000,-1.000000,0.000000;0.316406,0.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_relative_no_turn_still_inverts",
     {90, 90, 0, true, true, 16.0 / 9, 16.0 / 9},
     "1.000000,0.000000,0.000000;0.000000,0.316406,0.000000;0.000000,0.000000,1.000000"},
    // Equal ratios: only strict comparisons leave S alone. With >= or <=,
    // inf / inf and -0 / 0 would put a NaN into S.
    {"fit_equal_infinite_ratios", {0, 0, 0, false, true, inf, inf}, ORVANE_IDENTITY_TEXT},
    {"fit_zero_and_minus_zero", {0, 180, 0, false, true, -0.0, 0.0}, ORVANE_ROTATE_180_TEXT},
    {"fit_nan_picture", {0, 0, 0, false, true, nan, 1.5}, ORVANE_IDENTITY_TEXT},
    {"fit_nan_target", {0, 180, 0, false, true, 1.5, nan}, ORVANE_ROTATE_180_TEXT},
    // Ratios that would scale (and a quarter turn that would invert one).
    {"no_fit_ignores_ratios", {0, 90, 0, false, false, 16.0 / 9, 4.0 / 3}, ORVANE_ROTATE_90_TEXT},
    {"fit_zero_target_degenerate",
     {0, 0, 0, false, true, 2, 0},
     "0.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_zero_picture_turned",
     {0, 90, 0, false, true, 0, 1},
     "0.000000,-1.000000,0.000000;0.000000,0.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_rounds_tie_to_even",
     {0, 0, 0, false, true, 1, 0.0234375},
     "0.023438,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_tiny_negative_keeps_sign",
     {0, 0, 0, false, true, 1, -1e-300},
     "-0.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000"},
    {"fit_negative_ratio",
     {0, 90, 0, false, true, 2, -1},
     "0.000000,-1.000000,0.000000;-2.000000,0.000000,0.000000;0.000000,0.000000,1.000000"},
    // Infinite scale: the zeros of R x F meet it and give NaN.
    {"fit_infinite_scale",
     {0, 0, 0, false, true, 1e-10, -1e300},
     "-inf,0.000000,0.000000;nan,1.000000,0.000000;nan,0.000000,1.000000"},
    // Each step is one double operation: a quotient rounded once (not first
    // to x87's 64 bits), and the inverted ratio rounded to a double, range
    // included, before it is divided.
    {"fit_quotient_rounded_once",
     {0, 180, 0, false, true, -0x1.ce7fap+9, -0x1.d127b58001896p-45},
     "-1.000000,0.000000,0.000000;0.000000,-17911515289321482.000000,0.000000;0.000000,0.000000,"
     "1.000000"},
    {"fit_inverted_ratio_rounded_before_dividing",
     {90, 90, 0, true, true, -0x1.fb969f40042c5p+392, 0x1.70ef0df9df7efp-426},
     "1.000000,0.000000,0.000000;0.000000,-6012286521.764727,0.000000;0.000000,0.000000,1.000000"},
    {"fit_inverted_ratio_rounded_to_double_range",
     {0, 90, 0, false, true, -std::numeric_limits<double>::max(), -1},
     "nan,-1.000000,0.000000;inf,0.000000,0.000000;nan,0.000000,1.000000"},
    {"fit_inverted_ratio_below_normal_range",
     {0, 270, 0, false, true, 0x1.22ec4babb1cb6p+1023, -0x1.e5d189673ecf7p-984},
     "0.000000,1.000000,0.000000;1185610544619.978271,0.000000,0.000000;0.000000,0.000000,"
     "1.000000"},

    // The text's length limit: 199 characters are returned, 200 are refused.
    {"text_of_199_characters",
     {0, 0, 0, false, true, 1, -2e118},
     ORVANE_MINUS_2E118_TEXT ORVANE_TAIL_TEXT},
    {"text_of_200_characters", {0, 0, 0, false, true, 1, -2e119}, nullptr},
    {"text_of_201_characters", {0, 0, 0, false, true, 1, -1e120}, nullptr},
    {"text_of_largest_double",
     {0, 0, 0, false, true, 1, -std::numeric_limits<double>::max()},
     nullptr},
};

// The sign a NaN prints with depends on the platform's NaN encoding, so it is
// the one thing compared loosely.
inline std::string without_nan_sign(std::string_view text) {
  std::string out(text);
  for (std::size_t at = out.find("-nan"); at != std::string::npos; at = out.find("-nan", at)) {
    out.erase(at, 1);
  }
  return out;
}

// The same text as a decimal-comma locale prints it.
inline std::string with_decimal_comma(std::string_view text) {
  std::string out(text);
  for (char &c : out) {
    if (c == '.') {
      c = ',';
    }
  }
  return out;
}

} // namespace orvane_test

#endif
