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

// This size applies to each run, so the two tests together make 200000 comparisons.
constexpr int calls_per_run = 100000;

// Compares calls_per_run argument sets; returns the number of mismatches.
int compare_with_reference(std::uint64_t seed, bool decimal_comma) {
  orvane_model::random_source r(seed);
  int mismatches = 0;
  for (int i = 0; i < calls_per_run; ++i) {
    const auto a = orvane_model::some_args(r);
    const std::string got = orvane_test::take_text(orvane_test::calculate(a));
    const auto reference = orvane_model::expected_text(a);
    // The reference has no text once its result reaches 200 characters, and the word "(null)" then
    // stands for that in the comparison.
    std::string want = reference ? *reference : "(null)";
    if (decimal_comma) {
      want = orvane_test::with_decimal_comma(want);
    }
    // The counter sits behind the &&, so it grows only on a mismatch. With 7 mismatches the first
    // 5 are printed and 7 is returned.
    if (orvane_test::without_nan_sign(got) != orvane_test::without_nan_sign(want) &&
        mismatches++ < 5) {
      ADD_FAILURE() << orvane_test::describe(a) << "\n  got:  " << got << "\n  want: " << want;
    }
  }
  return mismatches;
}

TEST(Reference, AgreesInCLocale) { EXPECT_EQ(compare_with_reference(1, false), 0); }

TEST(Reference, AgreesInDecimalCommaLocale) {
  locale_t comma = orvane_test::decimal_comma_numeric();
  // A failed assertion leaves the test here, before the thread's locale has been changed.
  ASSERT_NE(comma, nullptr);
  const locale_t previous = uselocale(comma);
  const int mismatches = compare_with_reference(2, true);
  // The old locale goes back before the other is freed, since a locale still in use must not be
  // freed. The count is checked only afterwards.
  uselocale(previous);
  freelocale(comma);
  EXPECT_EQ(mismatches, 0);
}

} // namespace
