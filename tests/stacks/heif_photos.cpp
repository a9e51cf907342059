// The HEIF stack's photos: the tagged photos' patterns as HEIC and AVIF,
// stored as each EXIF orientation lays them out and with the irot and imir
// that show them upright (the view tests' fixtures), and the controls,
// stored as one of 6/8 or 5/7 with the properties of the other; and the
// same HEICs as libheif's own encoder writes them, given the orientation
// (its ispe at the turned size after a quarter turn).
//   orvane-stack-heif-photos DIR
// writes DIR/heic/SHAPE-N.heic, DIR/avif/SHAPE-N.avif and
// DIR/libheif/SHAPE-N.heic, and SHAPE-S-tagged-T beside them, with the
// names of orvane-test-photos, and DIR/reserved.heic, whose irot sets
// reserved bits (7: angle 3 and one of them), which a reader must refuse.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "view/heif.hpp"

using namespace orvane_view_test;

int main(int argc, char **argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: orvane-stack-heif-photos DIR\n");
    return 2;
  }
  try {
    for (const char *kind : {"heic", "avif", "libheif"}) {
      const bool avif = std::string(kind) == "avif", by_libheif = std::string(kind) == "libheif";
      const char *ext = avif ? "avif" : "heic";
      const std::string dir = std::string(argv[1]) + "/" + kind;
      // The file of a picture stored as one orientation that says another.
      const auto file = [&](const image &picture, int says) {
        return by_libheif ? heif_file_by_libheif(picture, avif, says)
                          : heif_file(picture, avif, transforms_for[says], says);
      };
      std::filesystem::create_directories(dir);
      for (const char *shape : {"landscape", "portrait"}) {
        const bool wide = std::string(shape) == "landscape";
        const image upright = pattern{wide ? 160 : 96, wide ? 96 : 160, 16}.upright();
        for (int value = 1; value <= 8; ++value) {
          write_file(dir + "/" + shape + "-" + std::to_string(value) + "." + ext,
                     file(stored(upright, value), value));
        }
        for (const auto &[stored_as, tag] : {std::pair{6, 8}, {8, 6}, {5, 7}, {7, 5}}) {
          write_file(dir + "/" + shape + "-" + std::to_string(stored_as) + "-tagged-" +
                         std::to_string(tag) + "." + ext,
                     file(stored(upright, stored_as), tag));
        }
      }
    }
    write_file(std::string(argv[1]) + "/reserved.heic",
               heif_file(stored(pattern{160, 96, 16}.upright(), 6), false, {{"irot", 7}}, 6));
  } catch (const std::exception &e) {
    (void)std::fprintf(stderr, "orvane-stack-heif-photos: %s\n", e.what());
    return 1;
  }
  return 0;
}
