// One call of the library with one set of arguments, and what turns its
// result into something to compare or report.
#ifndef ORVANE_TESTS_CALL_HPP
#define ORVANE_TESTS_CALL_HPP

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvane.h"

namespace orvane_test {

struct call_args {
  std::int32_t from_degrees;
  std::int32_t to_degrees;
  std::uint8_t mirror_mode;
  bool relative;
  bool fit;
  double picture_aspect;
  double target_aspect;
};

// Only programs that call this need to link the library.
inline char *calculate(const call_args &a) {
  return orvane_calculate(a.from_degrees, a.to_degrees, a.mirror_mode, a.relative, a.fit,
                          a.picture_aspect, a.target_aspect);
}

// The result as a string, "(null)" for null, with its block freed.
inline std::string take_text(char *text) {
  std::string out = text == nullptr ? "(null)" : text;
  std::free(text);
  return out;
}

// The arguments, exactly (doubles in hex), for failure messages.
inline std::string describe(const call_args &a) {
  char text[300];
  (void)std::snprintf(text, sizeof text,
                      "from %d to %d mirror %u relative %d fit %d picture %a target %a",
                      a.from_degrees, a.to_degrees, a.mirror_mode, a.relative, a.fit,
                      a.picture_aspect, a.target_aspect);
  return text;
}

} // namespace orvane_test

#endif
