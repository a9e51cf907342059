// Test photos for orvane-view: an asymmetric pattern, stored in any EXIF
// orientation as a tagged JPEG, and the viewer's PNG read back.
#ifndef ORVANE_TESTS_VIEW_PHOTO_HPP
#define ORVANE_TESTS_VIEW_PHOTO_HPP

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/exif.hpp"

namespace orvane_view_test {

using rgb = std::array<int, 3>;

struct image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels; // RGB, rows top first

  rgb at(int x, int y) const;
};

using orvane_test::exif_definitions;
using orvane_test::side;

// The upright pattern: cells of 'cell' pixels; four quadrants of different
// hues (red top left, green top right, blue bottom left, yellow bottom
// right), light and dark cells in a checkerboard, and one white cell off
// the diagonal, in the top row's second column. No symmetry of the
// rectangle maps it onto itself. A video's frame n is marked in the bottom
// row: its cell k is white where bit k of n is set (frame 0 is unmarked).
struct pattern {
  int width;
  int height;
  int cell;
  int frame = 0;

  pattern of_frame(int n) const { return {width, height, cell, n}; }

  rgb colour_at(double x, double y) const; // x, y in upright pixels
  image upright() const;
};

// The upright picture stored as a camera in EXIF orientation 'value' stores
// it: the displayed picture's rows and columns laid out by the definition.
image stored(const image &upright, int value);

// An EXIF block, "Exif\0\0" and a TIFF structure, as a JPEG's APP1 segment
// holds it, with one IFD0 entry: the orientation 'orientation'.
std::vector<std::uint8_t> exif_segment(int orientation, bool motorola);

// A JPEG of 'picture' (quality 95, no chroma subsampling) with an EXIF
// APP1 segment whose IFD0 orientation is 'exif', or none for a negative one.
// 'motorola' picks big-endian EXIF, as some cameras write it.
std::vector<std::uint8_t> jpeg(const image &picture, int exif, bool motorola = false);

void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes);
image read_png(const std::string &path);
void write_png(const std::string &path, const image &picture);

struct run_result {
  int status; // exit status, or -1 if it did not exit normally
  std::string errors;
};
// Runs a program with these words, standard output and error into
// 'errors_path', standard input empty, in this process's environment with
// 'settings' (NAME=VALUE) added; the exit status and what it printed.
run_result run_program(const std::vector<std::string> &words, const std::string &errors_path,
                       const std::vector<std::string> &settings = {});

// Runs the viewer with these arguments, as run_program runs a program. The
// command that starts it is ORVANE_VIEW from the environment if set, else
// the one it was built with (in a cross build, the emulator's command
// before the viewer's path).
run_result run_viewer(const std::vector<std::string> &arguments, const std::string &errors_path,
                      const std::vector<std::string> &settings = {});

struct limited_result {
  int status = -1; // the exit status, or -1 if a signal ended it
  int signal = 0;  // that signal
  std::string errors;
};
// Runs the viewer as run_viewer does, under 'cpu_seconds' of processor time
// (SIGXCPU then, SIGKILL a second later) and, unless it is 0,
// 'address_space' bytes of address space, both set by setrlimit in the
// child before it starts the viewer.
limited_result run_viewer_limited(const std::vector<std::string> &arguments,
                                  const std::string &errors_path, unsigned long cpu_seconds,
                                  unsigned long address_space);

// Black: what the viewer shows where no part of the photo lands.
constexpr rgb background{0, 0, 0};

// An axis-aligned map between the output and the upright picture: the
// output rectangle 'frame' shows the upright picture's rectangle 'shown'.
// Output outside 'frame' is background.
struct rectangle {
  double left, top, right, bottom;
};
struct geometry {
  rectangle frame;
  rectangle shown;
};

struct comparison {
  int checked = 0;
  int blocks = 0;
  int mismatched = 0;
  std::string first_mismatches;
};
// Compares the output with what 'g' says it shows of the pattern, in 2x2
// blocks. A block is checked only where it lies wholly within one cell of
// the pattern, or wholly outside the frame, with a pixel to spare; its mean
// must be within 40 of the cell's colour in each channel.
comparison compare(const image &output, const pattern &p, const geometry &g);

} // namespace orvane_view_test

#endif
