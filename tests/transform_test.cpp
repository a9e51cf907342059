#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "orvane.h"
#include "support/cases.hpp"

namespace orvane_test {
// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const text_case &c, std::ostream *os) { *os << c.name; }
} // namespace orvane_test

namespace {

using orvane_test::text_case;

class TextTable : public testing::TestWithParam<text_case> {};

TEST_P(TextTable, GivesExactText) {
  const text_case &c = GetParam();
  EXPECT_EQ(orvane_test::without_nan_sign(orvane_test::take_text(orvane_test::calculate(c.args))),
            orvane_test::without_nan_sign(orvane_test::expected_text(c)));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextTable, testing::ValuesIn(orvane_test::text_cases),
                         [](const testing::TestParamInfo<text_case> &param) {
                           return std::string(param.param.name);
                         });

TEST(Calls, EqualCallsGiveEqualTextsInDistinctBlocks) {
  char *first = orvane_calculate(90, 0, 1, true, true, 16.0 / 9, 4.0 / 3);
  char *second = orvane_calculate(90, 0, 1, true, true, 16.0 / 9, 4.0 / 3);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, second);
  // Each block is the caller's own: releasing one leaves the other intact.
  const std::string copy(second);
  std::free(first);
  EXPECT_EQ(copy, second);
  std::free(second);
}

} // namespace
