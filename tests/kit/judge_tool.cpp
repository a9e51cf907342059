// The kit's judge as a program, for the stacks' tests that draw the kit's
// files with a program of their own:
//   orvane-kit-judge upright PNG    exits 0 if PNG is the upright picture
//                                   with a sharp edge, else says why, 1
//   orvane-kit-judge look PNG TOL   prints the look PNG is within TOL (0
//                                   for none)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "judge.hpp"

int main(int argc, char **argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  char *end = nullptr;
  const long tolerance = argc == 4 ? std::strtol(argv[3], &end, 10) : 0;
  if ((mode != "upright" || argc != 3) &&
      (mode != "look" || argc != 4 || *end != '\0' || tolerance < 0 || tolerance > 255)) {
    (void)std::fputs("usage: orvane-kit-judge upright PNG | look PNG TOLERANCE\n", stderr);
    return 2;
  }
  orvane_kit::image shown;
  try {
    shown = orvane_view_test::read_png(argv[2]);
  } catch (const std::exception &e) {
    (void)std::fprintf(stderr, "orvane-kit-judge: %s\n", e.what());
    return 2;
  }
  if (mode == "look") {
    (void)std::printf("%d\n", orvane_kit::look_of(shown, static_cast<int>(tolerance)));
    return 0;
  }
  const ::testing::AssertionResult verdict = orvane_kit::upright_picture(shown);
  if (!verdict) {
    (void)std::printf("%s: not upright: %s\n", argv[2], verdict.message());
    return 1;
  }
  return 0;
}
