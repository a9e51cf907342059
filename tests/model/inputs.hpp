// Argument sets for comparing the library with the reference: mostly values
// at the edges of the rules, some arbitrary bit patterns.
#ifndef ORVANE_TESTS_MODEL_INPUTS_HPP
#define ORVANE_TESTS_MODEL_INPUTS_HPP

#include <bit>
#include <cstdint>
#include <limits>

#include "support/cases.hpp"

namespace orvane_model {

// splitmix64: small, fast and the same on every platform.
class random_source {
public:
  // Equal seeds give equal sequences, and 0 is a usable seed, since next() adds to the state
  // before mixing it.
  explicit random_source(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Unsigned arithmetic wraps by definition. The added constant is odd, so the state visits all
    // 2^64 values before it repeats.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0. The remainder slightly favours low values unless n is a
  // power of two.
  std::uint64_t below(std::uint64_t n) { return next() % n; }

private:
  std::uint64_t state_;
};

// n / d for 1 <= n, d <= limit. The draws are separate statements: the
// order in which the operands of one expression are evaluated is unspecified,
// and the sequence must not depend on the compiler.
inline double some_quotient(random_source &r, std::uint64_t limit) {
  // The 1 + keeps zero out of both draws, so the quotient is finite and positive: with limit 4,
  // draws of 2 and 3 give 3.0 / 4.0 = 0.75.
  const auto numerator = static_cast<double>(1 + r.below(limit));
  const auto denominator = static_cast<double>(1 + r.below(limit));
  return numerator / denominator;
}

inline std::int32_t some_angle(random_source &r) {
  // Quarter turns of both signs, some past a full turn, then near misses and the ends of the type.
  // The minimum has no positive counterpart in 32 bits, so code that negates it overflows.
  constexpr std::int32_t edges[] = {0,
                                    90,
                                    180,
                                    270,
                                    360,
                                    450,
                                    -90,
                                    -180,
                                    -270,
                                    -360,
                                    -450,
                                    45,
                                    1,
                                    -1,
                                    std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max(),
                                    -2147483379,
                                    2147483468};
  // One draw picks the kind, each about a third of the time; a second draw picks the value.
  switch (r.below(3)) {
  case 0:
    // Keeps the low 32 bits, so any angle can come up, mostly no multiple of 90.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(r.next()));
  case 1:
    // Draws of 0 to 1440 become -720 to 720, two full turns either way with both ends included.
    return static_cast<std::int32_t>(r.below(1441)) - 720;
  default:
    return edges[r.below(std::size(edges))];
  }
}

inline double some_ratio(random_source &r) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Holds both zeros, which compare equal but differ in sign, the smallest subnormal 5e-324, and
  // values so large that a product of two overflows.
  constexpr double edges[] = {0.0,
                              -0.0,
                              1.0,
                              16.0 / 9,
                              9.0 / 16,
                              4.0 / 3,
                              3.0 / 4,
                              2.0,
                              0.5,
                              -1.0,
                              -2.0,
                              inf,
                              -inf,
                              1e-300,
                              -1e-300,
                              5e-324,
                              -2e118,
                              -1e119,
                              -2e119,
                              -1e120,
                              1e308,
                              -1e308,
                              0.0234375,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max()};
  // Draws 2 and 3 both reach the default, so about half of the ratios are edges.
  switch (r.below(4)) {
  case 0:
    // Any 64 bits are a double, so this also yields NaNs of either sign, infinities and
    // subnormals.
    return std::bit_cast<double>(r.next());
  case 1:
    return some_quotient(r, 1U << 20);
  default:
    return edges[r.below(std::size(edges))];
  }
}

// Each field is drawn in its own statement, so the order is fixed. Moving or adding a draw changes
// every later argument set of the same seed.
inline orvane_test::call_args some_args(random_source &r) {
  orvane_test::call_args a{};
  a.from_degrees = some_angle(r);
  a.to_degrees = some_angle(r);
  // Draws 0 to 2 are used as they are; 3 takes a further draw and keeps its low byte, which may be
  // anything from 0 to 255.
  const std::uint64_t mirror = r.below(4);
  a.mirror_mode =
      mirror < 3 ? static_cast<std::uint8_t>(mirror) : static_cast<std::uint8_t>(r.next());
  a.relative = r.below(2) == 1;
  // True for three draws in four, while relative is even.
  a.fit = r.below(4) != 0;
  a.picture_aspect = some_ratio(r);
  a.target_aspect = some_ratio(r);
  return a;
}

} // namespace orvane_model

#endif
