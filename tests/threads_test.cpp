/*
 * Runs the shared case table through the library from 16 threads at once, odd-numbered ones under
 * a decimal-comma locale. Workers make no assertions: each counts calls and mismatches in its own
 * result slot, so no lock is needed. The test thread reads the slots after joining.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <locale.h>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "orvane.h"
#include "support/cases.hpp"
#include "support/decimal_comma.hpp"

namespace {

constexpr int thread_count = 16;
constexpr int rounds = 200;

struct thread_result {
  int calls = 0;
  int mismatches = 0;
  std::string first_mismatch;
};

// Each thread walks the whole table from its own starting point, so at any
// moment the threads are computing different cases.
void run_cases(int index, bool decimal_comma, locale_t comma, thread_result &result) {
  if (decimal_comma) {
    // Changes the locale of the calling thread only, so even-numbered threads keep printing
    // decimal points.
    uselocale(comma);
  }
  const std::span cases(orvane_test::text_cases);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto &c = cases[(i + static_cast<std::size_t>(index)) % cases.size()];
      const std::string got = orvane_test::take_text(orvane_test::calculate(c.args));
      ++result.calls;
      std::string want = orvane_test::expected_text(c);
      if (decimal_comma) {
        want = orvane_test::with_decimal_comma(want);
      }
      if (orvane_test::without_nan_sign(got) != orvane_test::without_nan_sign(want)) {
        if (result.mismatches++ == 0) {
          result.first_mismatch = std::string(c.name) + ": " + got;
        }
      }
    }
  }
  if (decimal_comma) {
    // Lets go of the locale object, which the test frees once the threads are joined.
    uselocale(LC_GLOBAL_LOCALE);
  }
}

TEST(Threads, ManyCallersAtOnceGetExactTexts) {
  locale_t comma = orvane_test::decimal_comma_numeric();
  ASSERT_NE(comma, nullptr);

  // Full size before any thread starts: the threads hold references to elements, which a
  // reallocation would leave dangling.
  std::vector<thread_result> results(thread_count);
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back(run_cases, t, t % 2 == 1, comma,
                         std::ref(results[static_cast<std::size_t>(t)]));
  }
  for (auto &thread : threads) {
    thread.join();
  }
  freelocale(comma);

  // The call count is checked too, since a thread that ran no cases would also show zero
  // mismatches.
  const auto per_thread = static_cast<int>(std::size(orvane_test::text_cases)) * rounds;
  for (int t = 0; t < thread_count; ++t) {
    const auto &r = results[static_cast<std::size_t>(t)];
    EXPECT_EQ(r.calls, per_thread) << "thread " << t;
    EXPECT_EQ(r.mismatches, 0) << "thread " << t << ": " << r.first_mismatch;
  }
}

} // namespace
