// libFuzzer target: any seven arguments, compared with the reference.
// Input layout (little-endian, 26 bytes; shorter inputs are padded with
// zeros): from_degrees int32, to_degrees int32, mirror_mode uint8, flags
// uint8 (bit 0 relative, bit 1 fit), picture_aspect double, target_aspect
// double.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/reference.hpp"
#include "orvane.h"
#include "support/cases.hpp"

namespace {

orvane_test::call_args decode(const std::uint8_t *data, std::size_t size) {
  unsigned char bytes[26] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  orvane_test::call_args a{};
  std::memcpy(&a.from_degrees, bytes + 0, 4);
  std::memcpy(&a.to_degrees, bytes + 4, 4);
  a.mirror_mode = bytes[8];
  a.relative = (bytes[9] & 1U) != 0;
  a.fit = (bytes[9] & 2U) != 0;
  std::memcpy(&a.picture_aspect, bytes + 10, 8);
  std::memcpy(&a.target_aspect, bytes + 18, 8);
  return a;
}

[[noreturn]] void mismatch(const orvane_test::call_args &a, const char *got, const char *want) {
  (void)std::fprintf(stderr, "mismatch: %s\n  got:  %s\n  want: %s\n",
                     orvane_test::describe(a).c_str(), got, want);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto a = decode(data, size);
  char *text = orvane_test::calculate(a);
  const auto want = orvane_model::expected_text(a);
  if (!want) {
    if (text != nullptr) {
      mismatch(a, text, "(null)");
    }
    return 0;
  }
  if (text == nullptr) {
    mismatch(a, "(null)", want->c_str());
  }
  if (orvane_test::without_nan_sign(text) != orvane_test::without_nan_sign(*want)) {
    mismatch(a, text, want->c_str());
  }
  std::free(text);
  return 0;
}
