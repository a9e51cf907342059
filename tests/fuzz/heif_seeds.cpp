// Writes the seed corpus of the HEIF box walk's fuzz target: the small HEIC
// and AVIF files that the viewer's tests make, good and hostile alike.
//
// usage: heif_seeds DIRECTORY
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "view/heif.hpp"
#include "view/hostile_heif.hpp"
#include "view/photo.hpp"

using namespace orvane_view_test;

// Exits 0 once the whole corpus is written, 2 on wrong usage, and 1 when making or writing a file
// throws; seeds written before the exception stay in the directory.
int main(int argc, char **argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: heif_seeds DIRECTORY\n");
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const pattern small{48, 32, 8};
    for (const bool avif : {false, true}) {
      const std::string kind = avif ? "avif_" : "heic_";
      // The prefix keeps the two codings of one seed apart, as heic_crop and avif_crop.
      const auto write = [&](const std::string &name, const std::vector<std::uint8_t> &bytes) {
        write_file(out / (kind + name), bytes);
      };
      // The order counts: the 24 by 40 aperture is taller than the 32 stored rows, and fits only
      // once irot's quarter turn has made 48 by 32 into 32 by 48. Its offsets, 1/2 and -3, put it
      // off centre.
      const std::vector<heif_property> crop{
          {"irot", 1}, {"clap", 0, {24, 1, 40, 1, 1, 2, -3, 1}}, {"imir", 0}};
      heif_layout alpha;
      alpha.alpha = true;
      heif_layout wide;
      wide.wide_indices = true;
      wide.transforms_first = true;
      write("plain", heif_file(small.upright(), avif, {}, -1));
      write("orientation_7", heif_file(small.upright(), avif, {{"imir", 0}, {"irot", 1}}, 6));
      write("crop", heif_file(small.upright(), avif, crop, -1));
      write("alpha", heif_file(small.upright(), avif, {{"irot", 3}}, -1, alpha));
      write("wide_indices", heif_file(small.upright(), avif, {{"irot", 2}}, -1, wide));
      write("by_libheif_5", heif_file_by_libheif(small.upright(), avif, 5));
      write("many_associations", heif_many_associations(avif, 40, 3));
      write("second_meta", heif_said_twice(avif, heif_twice::meta));
      write("second_ipma_entry", heif_said_twice(avif, heif_twice::ipma_entry));
      write("second_ipma_box", heif_said_twice(avif, heif_twice::ipma_box));
    }
    // Six tiles of 16 cover this picture exactly: 3 x 16 = 48 across, 2 x 16 = 32 down.
    write_file(out / "heic_grid", heif_grid(16, 2, 3, 48, 32));
    // Here 8 x 8 tiles of 64 would span 512 by 512, against a picture of only 64 by 64.
    write_file(out / "heic_grid_of_many_tiles", heif_grid(64, 8, 8, 64, 64));
  } catch (const std::exception &e) {
    (void)std::fprintf(stderr, "heif_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
