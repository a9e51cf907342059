/*
 * Compares one matrix text under the C locale and under a locale with a decimal comma, first set
 * for the whole process, then for a single thread. The tests all go through one fixed call, so a
 * difference in text can come only from the locale in force. They also check that the call leaves
 * that locale as it found it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <thread>

#include "orvane.h"
#include "support/cases.hpp"
#include "support/decimal_comma.hpp"

namespace {

using orvane_test::decimal_comma_locale;
using orvane_test::with_decimal_comma;

// The fraction -0.316406 is (9/16) squared, 0.31640625, cut to six places. Commas already separate
// the numbers, so only the points tell the two spellings apart.
constexpr const char *mirrored_fit_text =
    "0.000000,-0.316406,0.000000;-1.000000,0.000000,0.000000;0.000000,0.000000,"
    "1.000000";

std::string mirrored_fit() {
  return orvane_test::take_text(orvane_calculate(0, 90, 1, false, true, 16.0 / 9, 16.0 / 9));
}

// The process-wide locale, set for one test and put back afterwards.
class ProcessLocale : public testing::Test {
protected:
  // Runs even after a failed ASSERT has left the test early, so the comma cannot leak into later
  // tests of the same process.
  void TearDown() override { EXPECT_NE(std::setlocale(LC_ALL, "C"), nullptr); }
};

TEST_F(ProcessLocale, DecimalCommaFromSetlocale) {
  ASSERT_NE(std::setlocale(LC_ALL, decimal_comma_locale), nullptr)
      << decimal_comma_locale << " is missing; the test suite builds it";
  EXPECT_EQ(mirrored_fit(), with_decimal_comma(mirrored_fit_text));
  // The library reads the locale and never changes it.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), decimal_comma_locale);

  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(mirrored_fit(), mirrored_fit_text);
}

TEST_F(ProcessLocale, OnlyNumericCategoryMatters) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, decimal_comma_locale), nullptr);
  EXPECT_EQ(mirrored_fit(), with_decimal_comma(mirrored_fit_text));
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  // LC_NUMERIC is back to "C" here, so a comma could come only from the character category.
  ASSERT_NE(std::setlocale(LC_CTYPE, decimal_comma_locale), nullptr);
  EXPECT_EQ(mirrored_fit(), mirrored_fit_text);
}

TEST(ThreadLocale, DecimalCommaOnOneThreadOnly) {
  locale_t comma = orvane_test::decimal_comma_numeric();
  ASSERT_NE(comma, nullptr) << decimal_comma_locale << " is missing; the test suite builds it";

  std::string in_comma_thread;
  std::string in_c_thread;
  locale_t seen_after = nullptr;
  std::thread comma_thread([&] {
    uselocale(comma);
    in_comma_thread = mirrored_fit();
    seen_after = uselocale(nullptr);
    // Lets go of 'comma' before the thread ends; freelocale below must not meet a locale still in
    // use.
    uselocale(LC_GLOBAL_LOCALE);
  });
  std::thread c_thread([&] { in_c_thread = mirrored_fit(); });
  comma_thread.join();
  c_thread.join();
  const std::string in_main_thread = mirrored_fit();
  freelocale(comma);

  EXPECT_EQ(in_comma_thread, with_decimal_comma(mirrored_fit_text));
  EXPECT_EQ(seen_after, comma);
  EXPECT_EQ(in_c_thread, mirrored_fit_text);
  EXPECT_EQ(in_main_thread, mirrored_fit_text);
}

} // namespace
