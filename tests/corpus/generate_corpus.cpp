// Writes the corpus: argument sets and the text the reference gives for each.
// It is always built for and run on the build machine, also in a cross
// build, so every target is compared with the same native texts.
// usage: generate_corpus FILE COUNT
// Prints the corpus's digest.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "corpus/corpus.hpp"
#include "model/inputs.hpp"
#include "model/reference.hpp"

namespace {

using orvane_model::random_source;
using orvane_test::call_args;

constexpr std::uint64_t seed = 0x6f7276616e65ULL;

// Only 90, 180 and 270 turn; their neighbours and full turns do not.
std::int32_t quarter_angle(random_source &r) {
  constexpr std::int32_t angles[] = {0,  90, 180, 270, 360, -90, -180, -270, -360, 450,
                                     89, 91, 179, 181, 269, 271, 630,  -450, 540,  720};
  return angles[r.below(std::size(angles))];
}

// Zero of either sign, infinities, NaNs with any payload and sign,
// subnormals, negatives and ordinary ratios.
double edge_ratio(random_source &r) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::uint64_t sign = r.below(2) << 63;
  switch (r.below(8)) {
  case 0:
    return r.below(2) == 0 ? 0.0 : -0.0;
  case 1:
    return r.below(2) == 0 ? inf : -inf;
  case 2: // NaN: exponent all ones, nonzero fraction
    return std::bit_cast<double>(sign | 0x7ff0000000000000ULL |
                                 (1 + r.below(0x000fffffffffffffULL)));
  case 3: // subnormal
    return std::bit_cast<double>(sign | (1 + r.below(0x000fffffffffffffULL)));
  case 4: // the smallest normals and the largest finite values
    return std::bit_cast<double>(sign | (r.below(2) == 0 ? 0x0010000000000000ULL + r.below(16)
                                                         : 0x7fefffffffffffffULL - r.below(16)));
  case 5:
    return -orvane_model::some_quotient(r, 1000);
  default:
    return orvane_model::some_ratio(r);
  }
}

// A magnitude whose printed form sits around the 199-character limit: ten to
// the 116 to 121, an exact power, a neighbour of one, or anything between.
double near_limit_magnitude(random_source &r) {
  constexpr double powers[] = {1e116, 1e117, 1e118, 1e119, 1e120, 1e121};
  const double power = powers[r.below(std::size(powers))];
  switch (r.below(3)) {
  case 0:
    return power;
  case 1:
    return std::nextafter(power, r.below(2) == 0 ? 0.0 : std::numeric_limits<double>::infinity());
  default:
    return power * (1.0 + static_cast<double>(r.below(1U << 30)) * (9.0 / (1U << 30)));
  }
}

call_args corpus_args(random_source &r, std::uint64_t index) {
  call_args a = orvane_model::some_args(r);
  switch (index % 6) {
  case 0: // the general mix, arbitrary bit patterns included
    break;
  case 1: // quarter turns with every mirror value
    a.to_degrees = quarter_angle(r);
    a.from_degrees = quarter_angle(r);
    a.mirror_mode = static_cast<std::uint8_t>(index / 6 % 256);
    break;
  case 2: { // relative angles near the 32-bit limits
    // from = to - wanted, wrapped to 32 bits: where that wraps, the exact
    // difference is 2^32 away from a quarter turn and must not turn.
    constexpr std::int32_t differences[] = {0, 90, 180, 270, 360, -90, -180, -270, -360};
    const std::int32_t wanted = differences[r.below(std::size(differences))];
    const std::uint32_t offset = static_cast<std::uint32_t>(r.below(400));
    const std::uint32_t to = r.below(2) == 0 ? 0x7fffffffU - offset : 0x80000000U + offset;
    a.to_degrees = static_cast<std::int32_t>(to);
    a.from_degrees = static_cast<std::int32_t>(to - static_cast<std::uint32_t>(wanted));
    a.relative = true;
    break;
  }
  case 3: // fit with zero, infinite, NaN, subnormal and negative ratios
    a.fit = true;
    a.picture_aspect = edge_ratio(r);
    a.target_aspect = edge_ratio(r);
    break;
  case 4: { // texts of about 199 and 200 characters
    a.fit = true;
    a.to_degrees = quarter_angle(r);
    const double magnitude = near_limit_magnitude(r);
    const double big = r.below(2) == 0 ? magnitude : -magnitude;
    const double unit = r.below(4) == 0 ? -1.0 : 1.0;
    if (r.below(2) == 0) {
      a.picture_aspect = unit;
      a.target_aspect = big;
    } else {
      a.picture_aspect = big;
      a.target_aspect = unit;
    }
    break;
  }
  default: // an ordinary call: quarter turn, mirror, ordinary ratios
    a.to_degrees = quarter_angle(r);
    a.picture_aspect = orvane_model::some_quotient(r, 64);
    a.target_aspect = orvane_model::some_quotient(r, 64);
    break;
  }
  return a;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    (void)std::fprintf(stderr, "usage: generate_corpus FILE COUNT\n");
    return 2;
  }
  const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
  std::FILE *out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  random_source r(seed);
  orvane_corpus::digest d;
  for (std::uint64_t i = 0; i < count; ++i) {
    const call_args a = corpus_args(r, i);
    const auto text = orvane_model::expected_text(a);
    const std::string line =
        orvane_corpus::encode(a, text ? std::string_view(*text) : orvane_corpus::null_marker);
    d.add_line(line);
    if (std::fprintf(out, "%s\n", line.c_str()) < 0) {
      std::perror(argv[1]);
      return 1;
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%s: %llu argument sets, digest %016llx\n", argv[1],
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(d.value()));
  return 0;
}
