// The library against the reference, over many argument sets, in the C
// locale and in a decimal-comma locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <locale.h>
#include <string>

#include "model/inputs.hpp"
#include "model/reference.hpp"
#include "orvane.h"
#include "support/cases.hpp"
#include "support/decimal_comma.hpp"

namespace {

constexpr int calls_per_run = 100000;

std::string describe(const orvane_test::call_args &a) {
  char text[300];
  (void)std::snprintf(text, sizeof text,
                      "from %d to %d mirror %u relative %d fit %d picture %a target %a",
                      a.from_degrees, a.to_degrees, a.mirror_mode, a.relative, a.fit,
                      a.picture_aspect, a.target_aspect);
  return text;
}

// Compares calls_per_run argument sets; returns the number of mismatches.
int compare_with_reference(std::uint64_t seed, bool decimal_comma) {
  orvane_model::random_source r(seed);
  int mismatches = 0;
  for (int i = 0; i < calls_per_run; ++i) {
    const auto a = orvane_model::some_args(r);
    char *text = orvane_calculate(a.from_degrees, a.to_degrees, a.mirror_mode, a.relative, a.fit,
                                  a.picture_aspect, a.target_aspect);
    const auto want = orvane_model::expected_text(a);
    bool same = false;
    if (!want) {
      same = text == nullptr;
    } else if (text != nullptr) {
      const std::string expected = decimal_comma ? orvane_test::with_decimal_comma(*want) : *want;
      same = orvane_test::without_nan_sign(text) == orvane_test::without_nan_sign(expected);
    }
    if (!same && mismatches++ < 5) {
      ADD_FAILURE() << describe(a) << "\n  got:  " << (text ? text : "(null)")
                    << "\n  want: " << (want ? *want : "(null)");
    }
    std::free(text);
  }
  return mismatches;
}

TEST(Reference, AgreesInCLocale) { EXPECT_EQ(compare_with_reference(1, false), 0); }

TEST(Reference, AgreesInDecimalCommaLocale) {
  locale_t comma = orvane_test::decimal_comma_numeric();
  ASSERT_NE(comma, nullptr);
  const locale_t previous = uselocale(comma);
  const int mismatches = compare_with_reference(2, true);
  uselocale(previous);
  freelocale(comma);
  EXPECT_EQ(mismatches, 0);
}

} // namespace
