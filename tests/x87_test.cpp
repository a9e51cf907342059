// x86: the caller's x87 precision does not change the texts, whether the
// caller keeps the usual 64 bits or has chosen 53, and the control word is
// left as it was. On 32-bit x86, where the library computes with x87, it
// sets the precision of its divisions itself; on x86-64 it never uses x87.
// (A caller that chose 24 bits, like one that chose another rounding
// direction, has changed the arithmetic for everything it calls.)
#include <gtest/gtest.h>

#include <fpu_control.h>

#include "support/cases.hpp"

namespace {

fpu_control_t with_precision(fpu_control_t word, int precision) {
  constexpr auto precision_bits = static_cast<fpu_control_t>(_FPU_EXTENDED);
  return static_cast<fpu_control_t>((word & ~precision_bits) | precision);
}

TEST(X87, TextsIndependentOfCallersPrecisionAndControlWordKept) {
  fpu_control_t before;
  _FPU_GETCW(before);
  for (const int precision : {_FPU_SINGLE, _FPU_DOUBLE, _FPU_EXTENDED}) {
    fpu_control_t callers = with_precision(before, precision);
    for (const auto &c : orvane_test::text_cases) {
      _FPU_SETCW(callers);
      const std::string got = orvane_test::take_text(orvane_test::calculate(c.args));
      fpu_control_t after;
      _FPU_GETCW(after);
      _FPU_SETCW(before); // the checks themselves run at the usual precision
      EXPECT_EQ(after, callers) << c.name << " with precision bits " << precision;
      if (precision != _FPU_SINGLE) {
        EXPECT_EQ(orvane_test::without_nan_sign(got),
                  orvane_test::without_nan_sign(orvane_test::expected_text(c)))
            << c.name << " with precision bits " << precision;
      }
    }
  }
}

} // namespace
