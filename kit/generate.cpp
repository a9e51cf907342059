// Writes the kit: every sample file, made by the view tests' own makers, and
// the pictures to hold a stack's output against.
//   orvane-kit-generate KIT_DIR WORK_DIR
// The makers leave their intermediate files beside what they make, so each
// sample is made in WORK_DIR and then moved into KIT_DIR.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "picture.hpp"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (argc != 3) {
    (void)std::fprintf(stderr, "usage: orvane-kit-generate KIT_DIR WORK_DIR\n");
    return 2;
  }
  try {
    const fs::path kit = argv[1], work = argv[2];
    fs::remove_all(work);
    fs::create_directories(work);
    fs::create_directories(kit);
    const orvane_kit::image picture = orvane_kit::upright();
    for (int value = 1; value <= 8; ++value) {
      orvane_view_test::write_png((kit / ("look-" + std::to_string(value) + ".png")).string(),
                                  orvane_view_test::stored(picture, value));
    }
    for (const orvane_kit::sample &s : orvane_kit::samples()) {
      const fs::path made = work / s.name;
      orvane_view_test::write_stored(s.k, orvane_view_test::stored(picture, s.value), s.value,
                                     made.string());
      fs::rename(made, kit / s.name);
    }
    fs::remove_all(work);
    return 0;
  } catch (const std::exception &e) {
    (void)std::fprintf(stderr, "orvane-kit-generate: %s\n", e.what());
    return 1;
  }
}
