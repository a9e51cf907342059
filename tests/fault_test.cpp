// What the library asks of the C library, and what it does when the C
// library fails it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvane.h"
#include "support/cases.hpp"
#include "support/interpose.hpp"

namespace {

using orvane_test::call_record;
using orvane_test::fault;
using orvane_test::watch;

using orvane_test::calculate;

// One call under a watch: its result and what it asked of the C library.
struct watched_call {
  char *text;
  call_record record;
};

watched_call call_watched(fault f, const orvane_test::call_args &a) {
  watch w(f);
  char *text = calculate(a);
  return {text, w.record()};
}

constexpr orvane_test::call_args quarter_turn = {0, 90, 0, false, false, 1, 1};
constexpr std::size_t quarter_turn_size = 82; // 81 characters and the NUL

TEST(Allocation, OneExactBlockPerText) {
  for (const auto &c : orvane_test::text_cases) {
    SCOPED_TRACE(c.name);
    const auto [text, r] = call_watched(fault::none, c.args);
    EXPECT_EQ(r.frees, 0);
    if (c.expected == nullptr) {
      // A refused text costs no allocation.
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(r.mallocs, 0);
      continue;
    }
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(r.mallocs, 1);
    EXPECT_EQ(r.malloc_results[0], text);
    EXPECT_EQ(r.malloc_sizes[0], std::strlen(text) + 1);
    std::free(text);
  }
}

TEST(Allocation, TextIsCopiedWithPercentS) {
  const auto [text, r] = call_watched(fault::none, quarter_turn);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(r.formats, 2);
  EXPECT_STREQ(r.format_strings[0], "%.6f,%.6f,%.6f;%.6f,%.6f,%.6f;%.6f,%.6f,%.6f");
  EXPECT_EQ(r.format_capacities[0], 200U);
  EXPECT_STREQ(r.format_strings[1], "%s");
  EXPECT_EQ(r.format_targets[1], text);
  EXPECT_EQ(r.format_capacities[1], quarter_turn_size);
  std::free(text);
}

TEST(Faults, MallocFailureGivesNullAndLeavesNothing) {
  const auto [text, r] = call_watched(fault::malloc_fails, quarter_turn);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(r.mallocs, 1);
  EXPECT_EQ(r.malloc_sizes[0], quarter_turn_size);
  EXPECT_EQ(r.frees, 0);
  EXPECT_EQ(r.formats, 1); // no copy into a block that does not exist
}

TEST(Faults, CopyFailureFreesTheBlockAndGivesNull) {
  const auto [text, r] = call_watched(fault::copy_fails, quarter_turn);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(r.mallocs, 1);
  ASSERT_NE(r.malloc_results[0], nullptr);
  ASSERT_EQ(r.formats, 2);
  EXPECT_EQ(r.format_targets[1], r.malloc_results[0]);
  ASSERT_EQ(r.frees, 1);
  EXPECT_EQ(r.freed[0], r.malloc_results[0]);
}

// The formatter cannot fail on nine numbers, but if it ever reported an
// error, nothing may be allocated and no text returned.
TEST(Faults, FormatFailureGivesNullWithoutAllocating) {
  const auto [text, r] = call_watched(fault::format_fails, quarter_turn);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(r.formats, 1);
  EXPECT_EQ(r.mallocs, 0);
  EXPECT_EQ(r.frees, 0);
}

TEST(Faults, NextCallAfterAFailureWorks) {
  {
    watch w(fault::malloc_fails);
    EXPECT_EQ(calculate(quarter_turn), nullptr);
  }
  char *text = calculate(quarter_turn);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, ORVANE_ROTATE_90_TEXT);
  std::free(text);
}

TEST(Errno, UntouchedBySuccessAndRefusal) {
  errno = 4711;
  char *text = calculate(quarter_turn);
  EXPECT_EQ(errno, 4711);
  ASSERT_NE(text, nullptr);
  std::free(text);

  errno = 4711;
  EXPECT_EQ(orvane_calculate(0, 0, 0, false, true, 1, -1e120), nullptr);
  EXPECT_EQ(errno, 4711);
}

} // namespace
