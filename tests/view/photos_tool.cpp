// The viewer tests' photos and upright check, for the tests that draw with
// other renderers (a browser, Pillow, OpenCV, Vulkan):
//   orvane-test-photos write DIR
//     writes SHAPE-N.jpg, the upright pattern stored as EXIF N lays it out
//     and tagged N, for both shapes and N 1..8, and the controls
//     SHAPE-S-tagged-T.jpg, stored as S but tagged T, for the pairs 6/8
//     and 5/7 in both orders.
//   orvane-test-photos check [--turned-over] SHAPE PNG
//     exits 0 if PNG shows the SHAPE pattern upright over its whole area
//     (with --turned-over: once its rows are put in reverse order, for a
//     picture mirrored top to bottom), 1 if it does not, 2 if it cannot
//     tell.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>

#include "photo.hpp"

using namespace orvane_view_test;

namespace {

const pattern landscape{160, 96, 16};
const pattern portrait{96, 160, 16};

int write(const std::string &dir) {
  for (const char *shape : {"landscape", "portrait"}) {
    const pattern &p = std::string(shape) == "landscape" ? landscape : portrait;
    const image upright = p.upright();
    for (int exif = 1; exif <= 8; ++exif) {
      write_file(dir + "/" + shape + "-" + std::to_string(exif) + ".jpg",
                 jpeg(stored(upright, exif), exif, exif % 2 == 1));
    }
    for (const auto &[stored_as, tag] : {std::pair{6, 8}, {8, 6}, {5, 7}, {7, 5}}) {
      write_file(dir + "/" + shape + "-" + std::to_string(stored_as) + "-tagged-" +
                     std::to_string(tag) + ".jpg",
                 jpeg(stored(upright, stored_as), tag));
    }
  }
  return 0;
}

int check(const std::string &shape, const std::string &path, bool turned_over) {
  if (shape != "landscape" && shape != "portrait") {
    (void)std::fprintf(stderr, "orvane-test-photos: no shape '%s'\n", shape.c_str());
    return 2;
  }
  const pattern &p = shape == "landscape" ? landscape : portrait;
  image output = read_png(path);
  if (turned_over) {
    const auto row = static_cast<std::ptrdiff_t>(output.width) * 3;
    for (int y = 0; y < output.height / 2; ++y) {
      std::swap_ranges(output.pixels.begin() + y * row, output.pixels.begin() + (y + 1) * row,
                       output.pixels.end() - (y + 1) * row);
    }
  }
  if (output.width != p.width || output.height != p.height) {
    std::printf("%s: %dx%d, not the upright %dx%d\n", path.c_str(), output.width, output.height,
                p.width, p.height);
    return 1;
  }
  const rectangle all{0, 0, static_cast<double>(p.width), static_cast<double>(p.height)};
  const comparison result = compare(output, p, {all, all});
  if (result.checked <= result.blocks / 2) {
    (void)std::fprintf(stderr, "orvane-test-photos: only %d of %d blocks checked\n", result.checked,
                       result.blocks);
    return 2;
  }
  if (result.mismatched > 0) {
    std::printf("%s: not upright: %d of %d blocks differ:%s\n", path.c_str(), result.mismatched,
                result.checked, result.first_mismatches.c_str());
    return 1;
  }
  std::printf("%s: upright\n", path.c_str());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 3) {
      return write(argv[2]);
    }
    if (command == "check" && argc == 4) {
      return check(argv[2], argv[3], false);
    }
    if (command == "check" && argc == 5 && std::string(argv[2]) == "--turned-over") {
      return check(argv[3], argv[4], true);
    }
    (void)std::fprintf(stderr,
                       "usage: orvane-test-photos write DIR | check [--turned-over] SHAPE PNG\n");
    return 2;
  } catch (const std::exception &e) {
    (void)std::fprintf(stderr, "orvane-test-photos: %s\n", e.what());
    return 2;
  }
}
